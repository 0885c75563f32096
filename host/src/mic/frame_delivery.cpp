#include "mic/frame_delivery.hpp"

#include <charconv>

#include "support/log.hpp"

namespace korvik::mic {

void write_mic_frame_json(std::string& out, std::span<const std::int16_t> samples) {
  static constexpr std::string_view kHead = "{\"samples\":[";
  static constexpr std::string_view kTail = "],\"sample_rate\":16000}";
  // At most 7 characters per sample ("-32767,"), so one resize covers the whole frame.
  out.resize(kHead.size() + samples.size() * 7 + kTail.size());
  char* p = out.data();
  p = std::copy(kHead.begin(), kHead.end(), p);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (i != 0) *p++ = ',';
    p = std::to_chars(p, p + 6, samples[i]).ptr;
  }
  p = std::copy(kTail.begin(), kTail.end(), p);
  out.resize(static_cast<std::size_t>(p - out.data()));
}

FrameDelivery::FrameDelivery(shell::AppHandle& app, std::uint16_t channels, std::uint32_t sample_rate)
    : app_(app), converter_(channels, sample_rate) {
  json_.reserve(32 + kFrameBufferCapacity * 7);
}

void FrameDelivery::deliver(std::span<const std::int16_t> frame) {
  if (frame.empty()) return;
  write_mic_frame_json(json_, frame);
  if (auto sent = app_.emit_json(kMicFrameEvent, json_); !sent) {
    log::warn(log::target::mic, "Error emitiendo mic:frame: " + sent.error());
  }
}

}  // namespace korvik::mic

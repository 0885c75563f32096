#pragma once
// The data handlers of a capture stream: convert each buffer and send the samples it yields to the web UI as
// one "mic:frame" event. Runs on the audio library's callback thread, one call at a time, so it takes no
// lock.
#include <cstdint>
#include <span>
#include <string>

#include "mic/frame_converter.hpp"
#include "shell/app_handle.hpp"

namespace korvik::mic {

inline constexpr std::string_view kMicFrameEvent = "mic:frame";

// Writes {"samples":[…],"sample_rate":16000} into `out`, replacing its content and keeping its capacity.
void write_mic_frame_json(std::string& out, std::span<const std::int16_t> samples);

class FrameDelivery {
 public:
  FrameDelivery(shell::AppHandle& app, std::uint16_t channels, std::uint32_t sample_rate);

  void on_f32(std::span<const float> samples) { deliver(converter_.convert(samples)); }
  void on_i16(std::span<const std::int16_t> samples) { deliver(converter_.convert(samples)); }
  void on_u16(std::span<const std::uint16_t> samples) { deliver(converter_.convert(samples)); }

 private:
  void deliver(std::span<const std::int16_t> frame);

  shell::AppHandle& app_;
  FrameConverter converter_;
  std::string json_;  // reused from call to call
};

}  // namespace korvik::mic

// CPU time of the microphone data handler per second of captured audio: the downmix and averaging reducer to
// 16 kHz mono, the mic:frame JSON text and the copy handed to the event bridge, for the device formats the
// host takes, at realistic buffer sizes. Prints one line per case; asserts nothing.
#include <time.h>

#include <boost/asio/io_context.hpp>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "mic/frame_delivery.hpp"
#include "shell/app_handle.hpp"

namespace {

using namespace korvik;

// An event bridge that only takes the payload (and counts it), so the figures are the handler's own.
class SinkApp final : public shell::AppHandle {
 public:
  Status emit_json(std::string_view, std::string payload) override {
    ++events;
    bytes += payload.size();
    return {};
  }
  shell::Window* get_window(std::string_view) override { return nullptr; }
  shell::StateRegistry& states() override { return states_; }
  boost::asio::any_io_executor executor() override { return io_.get_executor(); }
  Clock& clock() override { return *clock_; }
  Status open_url(std::string_view) override { return {}; }
  Status request_exit() override { return {}; }

  std::size_t events = 0;
  std::size_t bytes = 0;

 private:
  shell::StateRegistry states_;
  boost::asio::io_context io_;
  std::shared_ptr<Clock> clock_ = real_clock();
};

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One second of speech-like audio (two tones plus noise) as floats in [-1, 1], interleaved.
std::vector<float> one_second(unsigned rate, unsigned channels) {
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  std::vector<float> out(static_cast<std::size_t>(rate) * channels);
  for (unsigned i = 0; i < rate; ++i) {
    double t = static_cast<double>(i) / rate;
    float v = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 220 * t) +
                                 0.2 * std::sin(2 * std::numbers::pi * 1300 * t)) +
              noise(rng);
    for (unsigned c = 0; c < channels; ++c) out[static_cast<std::size_t>(i) * channels + c] = v;
  }
  return out;
}

template <class T>
std::vector<T> encode(const std::vector<float>& in) {
  std::vector<T> out(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    float v = std::fmax(-1.0f, std::fmin(1.0f, in[i]));
    if constexpr (std::is_same_v<T, float>) out[i] = v;
    if constexpr (std::is_same_v<T, std::int16_t>) out[i] = static_cast<std::int16_t>(v * 32767.0f);
    if constexpr (std::is_same_v<T, std::uint16_t>)
      out[i] = static_cast<std::uint16_t>(v * 32767.0f + 32768.0f);
  }
  return out;
}

struct Case {
  const char* name;
  unsigned rate;
  unsigned channels;
  unsigned frames_per_buffer;
};

template <class T>
void run(const Case& c, double seconds_of_audio) {
  auto audio = encode<T>(one_second(c.rate, c.channels));
  const std::size_t step = static_cast<std::size_t>(c.frames_per_buffer) * c.channels;
  const int repeats = static_cast<int>(seconds_of_audio);

  // Conversion alone.
  mic::FrameConverter converter(static_cast<std::uint16_t>(c.channels), c.rate);
  std::size_t produced = 0;
  double start = thread_cpu_seconds();
  for (int r = 0; r < repeats; ++r) {
    for (std::size_t at = 0; at < audio.size(); at += step) {
      std::size_t n = std::min(step, audio.size() - at);
      produced += converter.convert(std::span<const T>(audio.data() + at, n)).size();
    }
  }
  double convert_only = thread_cpu_seconds() - start;

  // The whole handler: conversion, JSON text and the payload handed to the bridge.
  SinkApp app;
  mic::FrameDelivery delivery(app, static_cast<std::uint16_t>(c.channels), c.rate);
  start = thread_cpu_seconds();
  for (int r = 0; r < repeats; ++r) {
    for (std::size_t at = 0; at < audio.size(); at += step) {
      std::size_t n = std::min(step, audio.size() - at);
      std::span<const T> buffer(audio.data() + at, n);
      if constexpr (std::is_same_v<T, float>) delivery.on_f32(buffer);
      if constexpr (std::is_same_v<T, std::int16_t>) delivery.on_i16(buffer);
      if constexpr (std::is_same_v<T, std::uint16_t>) delivery.on_u16(buffer);
    }
  }
  double handler = thread_cpu_seconds() - start;

  std::printf(
      "%-22s %5u frames/buffer  convert %7.1f µs/s  convert+json %7.1f µs/s  (%zu samples/s, %.0f events/s, "
      "%.0f bytes/event)\n",
      c.name, c.frames_per_buffer, convert_only / repeats * 1e6, handler / repeats * 1e6,
      produced / static_cast<std::size_t>(repeats), static_cast<double>(app.events) / repeats,
      app.events ? static_cast<double>(app.bytes) / static_cast<double>(app.events) : 0.0);
}

}  // namespace

int main() {
  constexpr double kSeconds = 300;  // of audio per case
  std::printf(
      "CPU time per second of captured audio (%g s of audio per case; target ≤ 1000 µs/s at 48 kHz stereo)\n",
      kSeconds);
  for (unsigned frames : {480u, 512u, 2400u}) run<float>({"48 kHz stereo F32", 48000, 2, frames}, kSeconds);
  for (unsigned frames : {441u, 512u, 2205u})
    run<std::int16_t>({"44.1 kHz mono I16", 44100, 1, frames}, kSeconds);
  for (unsigned frames : {160u, 512u, 800u})
    run<std::uint16_t>({"16 kHz mono U16", 16000, 1, frames}, kSeconds);
  return 0;
}

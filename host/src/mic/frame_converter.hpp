#pragma once
// Conversion of captured audio to 16 kHz mono signed 16-bit samples: each device frame is downmixed to the
// mean of its channels, and an averaging reducer turns the device rate into 16 kHz (every output sample is
// the plain mean of the mono values received since the previous one). The arithmetic is fixed to the bit:
// 32-bit float sums, a double position, clamping and truncation toward zero.
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korvik::mic {

inline constexpr std::uint32_t kTargetSampleRate = 16000;
inline constexpr std::size_t kFrameBufferCapacity = 2048;

// A mean in [-1, 1] to a 16-bit sample: clamp, scale by 32767, clamp, truncate toward zero; NaN gives 0.
inline std::int16_t to_pcm16(float mean) {
  if (std::isnan(mean)) return 0;
  float scaled = std::fmin(std::fmax(mean, -1.0f), 1.0f) * 32767.0f;
  scaled = std::fmin(std::fmax(scaled, -32768.0f), 32767.0f);
  return static_cast<std::int16_t>(scaled);
}

class Resampler {
 public:
  // `ratio` is the device rate divided by 16000.
  explicit Resampler(double ratio) : ratio_(ratio) {}

  // Takes one mono value; returns an output sample when one is due.
  std::optional<std::int16_t> push(float x) {
    sum_ += x;
    count_ += 1;
    position_ += 1.0;
    if (ratio_ > position_) return std::nullopt;
    position_ -= ratio_;
    float mean = count_ == 0 ? 0.0f : sum_ / static_cast<float>(count_);
    sum_ = 0.0f;
    count_ = 0;
    return to_pcm16(mean);
  }

  double ratio() const { return ratio_; }

 private:
  double ratio_;
  double position_ = 0.0;
  float sum_ = 0.0f;
  std::uint32_t count_ = 0;
};

// Decoding of one sample to float, by stream format.
inline float decode_sample(float v) { return v; }
inline float decode_sample(std::int16_t v) { return static_cast<float>(v) * (1.0f / 32768.0f); }
inline float decode_sample(std::uint16_t v) {
  return static_cast<float>(static_cast<std::int32_t>(v) - 32768) * (1.0f / 32768.0f);
}

// One stream's conversion state. A reported channel count of 0 counts as 1 and a rate of 0 as 16000.
class FrameConverter {
 public:
  FrameConverter(std::uint16_t channels, std::uint32_t sample_rate);

  // Converts one buffer of interleaved samples. The result is valid until the next call; the resampler's
  // position, sum and count carry over from call to call.
  std::span<const std::int16_t> convert(std::span<const float> samples) { return run(samples); }
  std::span<const std::int16_t> convert(std::span<const std::int16_t> samples) { return run(samples); }
  std::span<const std::int16_t> convert(std::span<const std::uint16_t> samples) { return run(samples); }

  unsigned channels() const { return channels_; }
  double ratio() const { return resampler_.ratio(); }

 private:
  template <class T>
  std::span<const std::int16_t> run(std::span<const T> samples) {
    frame_.clear();
    const std::size_t total = samples.size();
    for (std::size_t start = 0; start < total; start += channels_) {
      const std::size_t n = std::min<std::size_t>(channels_, total - start);
      float sum = 0.0f;
      for (std::size_t i = 0; i < n; ++i) sum += decode_sample(samples[start + i]);
      if (auto out = resampler_.push(sum / static_cast<float>(n))) frame_.push_back(*out);
    }
    return frame_;
  }

  unsigned channels_;
  Resampler resampler_;
  std::vector<std::int16_t> frame_;
};

}  // namespace korvik::mic

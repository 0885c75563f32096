// The microphone's frame converter: every output sample is in [-32767, 32767], and converting a buffer in one
// call gives the same samples as converting it in two pieces split at a device-frame boundary (the
// resampler's state carries over).
#include <vector>

#include "fuzz_support.hpp"
#include "mic/frame_converter.hpp"

namespace {

// Converts the same samples twice with two fresh converters, once whole and once in two pieces.
// Any difference in the joined output can therefore only come from state lost at the split.
template <class T>
void check(std::uint16_t channels, std::uint32_t rate, std::span<const T> samples, std::size_t split_frames) {
  korvik::mic::FrameConverter whole(channels, rate);
  auto once = whole.convert(samples);
  const std::vector<std::int16_t> all(once.begin(), once.end());
  for (std::int16_t s : all) FUZZ_CHECK(s >= -32767 && s <= 32767);

  // With zero channels a frame still counts as one sample, so the cut always lands on a multiple
  // of the channel count. With 2 channels and split_frames 3, cut is 6 samples. The clamp to the
  // buffer size means a larger split leaves the second piece empty.
  const std::size_t group = channels == 0 ? 1 : channels;
  const std::size_t cut = std::min(samples.size(), split_frames * group);
  korvik::mic::FrameConverter pieces(channels, rate);
  auto first = pieces.convert(samples.first(cut));
  std::vector<std::int16_t> joined(first.begin(), first.end());
  auto second = pieces.convert(samples.subspan(cut));
  joined.insert(joined.end(), second.begin(), second.end());
  FUZZ_CHECK(joined == all);
}

}  // namespace

// Header bytes that are missing read as zero, so a short input means float samples, zero channels
// and rate 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvik::fuzz::Input input(data, size);
  const auto format = input.take<std::uint8_t>() % 3;
  const auto channels = static_cast<std::uint16_t>(input.take<std::uint8_t>() % 9);
  const std::uint32_t rate = input.take<std::uint32_t>() % 400'000;
  const std::size_t split = input.take<std::uint16_t>();
  const std::string_view bytes = input.take_rest();
  if (format == 0) {
    // A trailing partial sample is dropped. memcpy is skipped when the vector is empty, since
    // data() of an empty vector may be null.
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    check<float>(channels, rate, samples, split);
  } else if (format == 1) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    check<std::int16_t>(channels, rate, samples, split);
  } else {
    std::vector<std::uint16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    check<std::uint16_t>(channels, rate, samples, split);
  }
  return 0;
}

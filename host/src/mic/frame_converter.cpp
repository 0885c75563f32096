#include "mic/frame_converter.hpp"

namespace korvik::mic {

FrameConverter::FrameConverter(std::uint16_t channels, std::uint32_t sample_rate)
    : channels_(channels == 0 ? 1u : channels),
      resampler_(static_cast<double>(sample_rate == 0 ? kTargetSampleRate : sample_rate) /
                 static_cast<double>(kTargetSampleRate)) {
  frame_.reserve(kFrameBufferCapacity);
}

}  // namespace korvik::mic

#pragma once
// The audio-input seam: the system's default input device, its default configuration and an input stream
// running with a data handler. The libpulse backend serves the app; tests use a fake that can present any
// format, rate and channel count and fail at any step.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mic/sample_format.hpp"
#include "support/result.hpp"

namespace korvik::mic {

struct InputConfig {
  SampleFormat format = SampleFormat::F32;
  std::uint32_t sample_rate = 0;  // Hz
  std::uint16_t channels = 0;
};

// Called on the backend's own callback thread, one call at a time, with `samples` interleaved samples in the
// stream's format (native byte order, suitably aligned). Whole device frames only, unless a backend says
// otherwise.
using DataHandler = std::function<void(const void* samples, std::size_t count)>;
// Called on the backend's callback thread with the backend's text for a stream error; the stream goes on.
using ErrorHandler = std::function<void(const std::string& text)>;

// A running or ready input stream. Destroying it stops and releases it: once the destructor returns no
// handler call is running and none follows. Destruction never waits for the device or the audio server.
class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual Status play() = 0;
  // True once the stream has failed for good (its device went away, the audio service is gone): no data
  // follows. May be asked from any thread.
  virtual bool ended() const { return false; }
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  virtual Result<std::string> name() = 0;
  virtual Result<InputConfig> default_config() = 0;
  // Opens a stream with exactly `config` and the device's default buffer size; it does not run until play().
  virtual Result<std::unique_ptr<InputStream>> build_input_stream(const InputConfig& config,
                                                                  DataHandler on_data,
                                                                  ErrorHandler on_error) = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // The system's default input device; fails when there is none or the audio service cannot be asked.
  virtual Result<std::unique_ptr<InputDevice>> default_input_device() = 0;
};

}  // namespace korvik::mic

#pragma once
// An audio backend for tests: presents whatever device, format, rate and channel count a test sets, fails at
// any step on request, and lets the test play the audio library's callback thread by pushing buffers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mic/audio_input.hpp"

namespace korvik::testing {

struct FakeAudioPlan {
  std::optional<std::string> no_device;  // default_input_device fails with this text
  Result<std::string> name = std::string("Micrófono de prueba");
  Result<mic::InputConfig> config = mic::InputConfig{mic::SampleFormat::F32, 48000, 2};
  std::optional<std::string> build_error;
  std::optional<std::string> play_error;
  bool throw_on_open = false;  // the capture thread fails before it can report anything
  // Runs on the capture thread when it asks for the default device (to observe or hold it back).
  std::function<void()> on_open;
  // Runs on the releasing thread when a stream is released (to hold a release back).
  std::function<void()> on_release;
};

// The test's handle on one stream the fake built; stays valid after the stream is released.
class FakeStreamControl {
 public:
  FakeStreamControl(mic::InputConfig config, mic::DataHandler data, mic::ErrorHandler error)
      : config_(config), data_(std::move(data)), error_(std::move(error)) {}

  const mic::InputConfig& config() const { return config_; }

  // Delivers one buffer as the callback thread would; false (and no handler call) unless the stream plays.
  template <class T>
  bool push(const std::vector<T>& samples) {
    std::lock_guard lock(mutex_);
    if (!playing_ || released_) return false;
    data_(samples.data(), samples.size());
    return true;
  }
  bool raise_error(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (released_) return false;
    error_(text);
    return true;
  }
  bool playing() const {
    std::lock_guard lock(mutex_);
    return playing_ && !released_;
  }
  // The device goes away: the stream reports that it has ended for good.
  void end_stream() { ended_.store(true); }
  bool ended() const { return ended_.load(); }
  bool released() const {
    std::lock_guard lock(mutex_);
    return released_;
  }

  void set_playing() {
    std::lock_guard lock(mutex_);
    playing_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    data_ = nullptr;
    error_ = nullptr;
  }

 private:
  mutable std::mutex mutex_;
  mic::InputConfig config_;
  mic::DataHandler data_;
  mic::ErrorHandler error_;
  bool playing_ = false;
  bool released_ = false;
  std::atomic<bool> ended_{false};
};

class FakeAudioHost final : public mic::AudioHost {
 public:
  void set_plan(FakeAudioPlan plan) {
    std::lock_guard lock(mutex_);
    plan_ = std::move(plan);
  }

  Result<std::unique_ptr<mic::InputDevice>> default_input_device() override;

  std::size_t devices_opened() const {
    std::lock_guard lock(mutex_);
    return devices_opened_;
  }
  std::vector<std::shared_ptr<FakeStreamControl>> streams() const {
    std::lock_guard lock(mutex_);
    return streams_;
  }
  std::shared_ptr<FakeStreamControl> last_stream() const {
    std::lock_guard lock(mutex_);
    return streams_.empty() ? nullptr : streams_.back();
  }

  FakeAudioPlan plan() const {
    std::lock_guard lock(mutex_);
    return plan_;
  }
  void add_stream(std::shared_ptr<FakeStreamControl> s) {
    std::lock_guard lock(mutex_);
    streams_.push_back(std::move(s));
  }

 private:
  mutable std::mutex mutex_;
  FakeAudioPlan plan_;
  std::size_t devices_opened_ = 0;
  std::vector<std::shared_ptr<FakeStreamControl>> streams_;
};

class FakeInputStream final : public mic::InputStream {
 public:
  FakeInputStream(std::shared_ptr<FakeStreamControl> control, FakeAudioPlan plan)
      : control_(std::move(control)), plan_(std::move(plan)) {}
  ~FakeInputStream() override {
    if (plan_.on_release) plan_.on_release();
    control_->release();
  }
  Status play() override {
    if (plan_.play_error) return fail(*plan_.play_error);
    control_->set_playing();
    return {};
  }
  bool ended() const override { return control_->ended(); }

 private:
  std::shared_ptr<FakeStreamControl> control_;
  FakeAudioPlan plan_;
};

class FakeInputDevice final : public mic::InputDevice {
 public:
  FakeInputDevice(FakeAudioHost& host, FakeAudioPlan plan) : host_(host), plan_(std::move(plan)) {}
  Result<std::string> name() override { return plan_.name; }
  Result<mic::InputConfig> default_config() override { return plan_.config; }
  Result<std::unique_ptr<mic::InputStream>> build_input_stream(const mic::InputConfig& config,
                                                               mic::DataHandler on_data,
                                                               mic::ErrorHandler on_error) override {
    if (plan_.build_error) return fail(*plan_.build_error);
    auto control = std::make_shared<FakeStreamControl>(config, std::move(on_data), std::move(on_error));
    host_.add_stream(control);
    return std::unique_ptr<mic::InputStream>(std::make_unique<FakeInputStream>(control, plan_));
  }

 private:
  FakeAudioHost& host_;
  FakeAudioPlan plan_;
};

inline Result<std::unique_ptr<mic::InputDevice>> FakeAudioHost::default_input_device() {
  FakeAudioPlan plan;
  {
    std::lock_guard lock(mutex_);
    plan = plan_;
    ++devices_opened_;
  }
  if (plan.on_open) plan.on_open();
  if (plan.throw_on_open) throw std::runtime_error("fallo simulado en el hilo de captura");
  if (plan.no_device) return fail(*plan.no_device);
  return std::unique_ptr<mic::InputDevice>(std::make_unique<FakeInputDevice>(*this, std::move(plan)));
}

}  // namespace korvik::testing

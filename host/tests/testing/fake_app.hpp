#pragma once
// An in-memory shell for tests of the core: records emitted events and window settings, owns a state
// registry, runs tasks on an io_context the test drives (or on a worker pool) and sleeps on a virtual clock.
#include <boost/asio/io_context.hpp>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app_handle.hpp"
#include "support/clock.hpp"
#include "support/json.hpp"

namespace korvik::testing {

class FakeWindow final : public shell::Window {
 public:
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}

  std::string label() const override { return label_; }
  Status set_fullscreen(bool on) override { return record("fullscreen", on); }
  Status set_decorations(bool on) override { return record("decorations", on); }
  Status set_always_on_top(bool on) override { return record("always_on_top", on); }
  Status set_skip_taskbar(bool on) override { return record("skip_taskbar", on); }
  Status set_resizable(bool on) override { return record("resizable", on); }

  // Makes the named setting fail with `error` from now on.
  void fail_setting(const std::string& name, std::string error) {
    std::lock_guard lock(mutex_);
    failures_[name] = std::move(error);
  }
  std::optional<bool> setting(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = settings_.find(name);
    if (it == settings_.end()) return std::nullopt;
    return it->second;
  }
  // Every call in order, e.g. {"fullscreen", true}.
  std::vector<std::pair<std::string, bool>> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  Status record(const std::string& name, bool on) {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(name, on);
    if (auto it = failures_.find(name); it != failures_.end()) return fail(it->second);
    settings_[name] = on;
    return {};
  }

  std::string label_;
  mutable std::mutex mutex_;
  std::map<std::string, bool> settings_;
  std::map<std::string, std::string> failures_;
  std::vector<std::pair<std::string, bool>> calls_;
};

struct RecordedEvent {
  std::string name;
  std::string payload;  // serialised JSON, exactly as the page would receive it
  Json json() const { return Json::parse(payload); }
};

class FakeApp final : public shell::AppHandle {
 public:
  // Tasks run on `io` (drive it from the test: io.run(), io.poll(), or VirtualClock::run_for).
  explicit FakeApp(boost::asio::io_context& io,
                   std::shared_ptr<Clock> clock = std::make_shared<VirtualClock>())
      : io_(io), clock_(std::move(clock)) {
    windows_.push_back(std::make_unique<FakeWindow>("main"));
  }

  Status emit_json(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    if (emit_error_) return fail(*emit_error_);
    events_.push_back({std::string(event), std::move(payload_json)});
    cv_.notify_all();
    return {};
  }
  shell::Window* get_window(std::string_view label) override {
    for (auto& w : windows_)
      if (w->label() == label) return w.get();
    return nullptr;
  }
  shell::StateRegistry& states() override { return states_; }
  boost::asio::any_io_executor executor() override { return io_.get_executor(); }
  Clock& clock() override { return *clock_; }
  Status open_url(std::string_view url) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(url);
    return {};
  }
  Status request_exit() override {
    std::lock_guard lock(mutex_);
    ++exit_requests_;
    return {};
  }
  int exit_requests() const {
    std::lock_guard lock(mutex_);
    return exit_requests_;
  }

  FakeWindow& main_window() { return *windows_.front(); }
  VirtualClock* virtual_clock() { return dynamic_cast<VirtualClock*>(clock_.get()); }
  void remove_windows() { windows_.clear(); }

  void fail_emits(std::string error) {
    std::lock_guard lock(mutex_);
    emit_error_ = std::move(error);
  }
  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<RecordedEvent> events_named(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedEvent> out;
    for (const auto& e : events_)
      if (e.name == name) out.push_back(e);
    return out;
  }
  void clear_events() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  // Blocks until at least `count` events named `name` were emitted, or `timeout` passes (real time; for tests
  // whose tasks run on other threads).
  bool wait_for_events(std::string_view name, std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] {
      std::size_t n = 0;
      for (const auto& e : events_)
        if (e.name == name) ++n;
      return n >= count;
    });
  }
  std::vector<std::string> opened_urls() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  boost::asio::io_context& io_;
  std::shared_ptr<Clock> clock_;
  shell::StateRegistry states_;
  int exit_requests_ = 0;
  std::vector<std::unique_ptr<FakeWindow>> windows_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
  std::vector<std::string> opened_;
  std::optional<std::string> emit_error_;
};

}  // namespace korvik::testing

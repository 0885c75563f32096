#pragma once
// The two channels between start_mic_capture and its capture thread: the stop channel (no payload; a message
// or the loss of its sending end stops the thread) and the one-shot start-up report (success, an error text,
// or "closed" when the thread ended without reporting).
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace korvik::mic {

// ---- stop channel ----

namespace detail {
struct StopState {
  std::mutex mutex;
  std::condition_variable cv;
  bool stop_sent = false;
  bool sender_alive = true;
  bool receiver_alive = true;
};
}  // namespace detail

class StopSender {
 public:
  explicit StopSender(std::shared_ptr<detail::StopState> state) : state_(std::move(state)) {}
  StopSender(StopSender&&) noexcept = default;
  StopSender& operator=(StopSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~StopSender() { close(); }

  // Sends the stop message; false when the receiving thread is already gone.
  bool send() {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    state_->stop_sent = true;
    state_->cv.notify_all();
    return true;
  }

 private:
  void close() noexcept {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->sender_alive = false;
    state_->cv.notify_all();
  }
  std::shared_ptr<detail::StopState> state_;
};

class StopReceiver {
 public:
  explicit StopReceiver(std::shared_ptr<detail::StopState> state) : state_(std::move(state)) {}
  StopReceiver(StopReceiver&&) noexcept = default;
  StopReceiver& operator=(StopReceiver&&) = delete;
  ~StopReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
  }

  // Blocks until a stop message arrives or the sending end is gone.
  void wait() {
    std::unique_lock lock(state_->mutex);
    state_->cv.wait(lock, [&] { return state_->stop_sent || !state_->sender_alive; });
  }
  // The same, for at most `timeout`; true when told to stop.
  template <class Duration>
  bool wait_for(Duration timeout) {
    std::unique_lock lock(state_->mutex);
    return state_->cv.wait_for(lock, timeout, [&] { return state_->stop_sent || !state_->sender_alive; });
  }

 private:
  std::shared_ptr<detail::StopState> state_;
};

inline std::pair<StopSender, StopReceiver> make_stop_channel() {
  auto state = std::make_shared<detail::StopState>();
  return {StopSender(state), StopReceiver(state)};
}

// ---- start-up report ----

struct StartReport {
  enum class Kind { Started, Failed, Closed };
  Kind kind = Kind::Closed;
  std::string error;  // for Failed
};

namespace detail {
class ReportState {
 public:
  void deliver(StartReport report) {
    std::move_only_function<void(StartReport)> waiter;
    {
      std::lock_guard lock(mutex_);
      if (delivered_) return;
      delivered_ = true;
      if (!waiter_) {
        value_ = std::move(report);
        return;
      }
      waiter = std::move(waiter_);
    }
    waiter(std::move(report));
  }

  void set_waiter(std::move_only_function<void(StartReport)> waiter) {
    std::optional<StartReport> ready;
    {
      std::lock_guard lock(mutex_);
      if (!value_) {
        waiter_ = std::move(waiter);
        return;
      }
      ready = std::move(value_);
      value_.reset();
    }
    waiter(std::move(*ready));
  }

 private:
  std::mutex mutex_;
  bool delivered_ = false;
  std::optional<StartReport> value_;
  std::move_only_function<void(StartReport)> waiter_;
};
}  // namespace detail

// Owned by the capture thread. Destroying it without a report tells the receiver the thread ended early.
class ReportSender {
 public:
  explicit ReportSender(std::shared_ptr<detail::ReportState> state) : state_(std::move(state)) {}
  ReportSender(ReportSender&&) noexcept = default;
  ReportSender& operator=(ReportSender&&) = delete;
  ~ReportSender() {
    if (state_) state_->deliver({StartReport::Kind::Closed, {}});
  }

  void started() { state_->deliver({StartReport::Kind::Started, {}}); }
  void failed(std::string error) { state_->deliver({StartReport::Kind::Failed, std::move(error)}); }

 private:
  std::shared_ptr<detail::ReportState> state_;
};

class ReportReceiver {
 public:
  explicit ReportReceiver(std::shared_ptr<detail::ReportState> state) : state_(std::move(state)) {}

  // Completes with the one report, on the waiting handler's executor; keeps that executor busy until then.
  template <class CompletionToken>
  auto async_receive(CompletionToken&& token) {
    return boost::asio::async_initiate<CompletionToken, void(StartReport)>(
        [](auto handler, std::shared_ptr<detail::ReportState> state) {
          auto executor = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                              boost::asio::execution::outstanding_work.tracked);
          state->set_waiter([handler = std::move(handler), executor](StartReport report) mutable {
            boost::asio::post(executor, [handler = std::move(handler), report = std::move(report)]() mutable {
              std::move(handler)(std::move(report));
            });
          });
        },
        token, state_);
  }

 private:
  std::shared_ptr<detail::ReportState> state_;
};

inline std::pair<ReportSender, ReportReceiver> make_report_channel() {
  auto state = std::make_shared<detail::ReportState>();
  return {ReportSender(state), ReportReceiver(state)};
}

}  // namespace korvik::mic

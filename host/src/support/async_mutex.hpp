#pragma once
// A mutex for Asio coroutines: `co_await m.lock()` suspends the task instead of blocking its thread, and
// `try_lock()` never waits (the main thread only ever tries). Ownership passes directly to the next waiter in
// FIFO order, so a waiter cannot be starved by new arrivals.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace korvik {

class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : mutex_(m) {}
    Guard(Guard&& o) noexcept : mutex_(std::exchange(o.mutex_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        release();
        mutex_ = std::exchange(o.mutex_, nullptr);
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { release(); }

    void release() {
      if (mutex_ != nullptr) std::exchange(mutex_, nullptr)->unlock();
    }
    bool owns_lock() const { return mutex_ != nullptr; }

   private:
    AsyncMutex* mutex_ = nullptr;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  std::optional<Guard> try_lock() {
    std::lock_guard lock(state_);
    if (locked_) return std::nullopt;
    locked_ = true;
    return Guard(this);
  }

  boost::asio::awaitable<Guard> lock() {
    co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void()>(
        [this](auto handler) {
          std::unique_lock lock(state_);
          if (!locked_) {
            locked_ = true;
            lock.unlock();
            auto ex = boost::asio::get_associated_executor(handler);
            boost::asio::post(ex, std::move(handler));
            return;
          }
          boost::asio::any_io_executor ex = boost::asio::get_associated_executor(handler);
          waiters_.push_back(Waiter{std::move(ex), [h = std::move(handler)]() mutable { std::move(h)(); }});
        },
        boost::asio::use_awaitable);
    co_return Guard(this);
  }

  bool is_locked() const {
    std::lock_guard lock(state_);
    return locked_;
  }

 private:
  void unlock() {
    std::unique_lock lock(state_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    // Hand the lock over: it stays taken and the first waiter resumes owning it.
    Waiter next = std::move(waiters_.front());
    waiters_.pop_front();
    lock.unlock();
    boost::asio::post(next.executor, std::move(next.resume));
  }

  mutable std::mutex state_;
  bool locked_ = false;
  struct Waiter {
    boost::asio::any_io_executor executor;
    std::move_only_function<void()> resume;
  };
  std::deque<Waiter> waiters_;
};

}  // namespace korvik

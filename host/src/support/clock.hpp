#pragma once
// Time is a seam: the watchdog, the realtime link's heartbeat and its back-off sleep through a Clock, so
// tests can run them in virtual time while the shipped build sleeps for real.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace korvik {

using Millis = std::chrono::milliseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  // Suspends the calling coroutine for `duration` of this clock's time.
  virtual boost::asio::awaitable<void> sleep_for(Millis duration) = 0;
  // Milliseconds since the Unix epoch, for timestamps in events.
  virtual std::int64_t unix_millis() const = 0;
};

// Real time: an Asio steady timer on the caller's executor.
std::shared_ptr<Clock> real_clock();

// Virtual time for tests. Sleepers wait until the test advances the clock; `run_for` moves time forward
// deadline by deadline and runs the io_context in between, so timelines are deterministic.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(std::int64_t start_unix_millis = 1'700'000'000'000);

  boost::asio::awaitable<void> sleep_for(Millis duration) override;
  std::int64_t unix_millis() const override;

  // Advances virtual time by `duration`, waking sleepers in deadline order and polling `io` after each
  // wake-up until it has nothing ready. `io` must not be run by any other thread meanwhile.
  void run_for(boost::asio::io_context& io, Millis duration);
  // Milliseconds of virtual time elapsed since construction.
  Millis elapsed() const;
  std::size_t sleepers() const;

 private:
  struct Key {
    std::int64_t deadline;
    std::uint64_t seq;
    bool operator<(const Key& o) const {
      return deadline != o.deadline ? deadline < o.deadline : seq < o.seq;
    }
  };
  mutable std::mutex mutex_;
  std::int64_t start_;
  std::int64_t now_;
  std::uint64_t next_seq_ = 0;
  struct Sleeper {
    boost::asio::any_io_executor executor;
    std::move_only_function<void()> resume;
  };
  std::map<Key, Sleeper> sleepers_;
};

}  // namespace korvik

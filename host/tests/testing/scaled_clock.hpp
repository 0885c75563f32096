#pragma once
// Real time, shortened: every sleep lasts `factor` times its nominal duration. For tests whose tasks run on
// real worker threads against real sockets, where a virtual clock cannot be driven from the test thread.
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>

#include "support/clock.hpp"

namespace korvik::ws::testing {

class ScaledClock final : public Clock {
 public:
  explicit ScaledClock(double factor) : factor_(factor) {}

  boost::asio::awaitable<void> sleep_for(Millis duration) override {
    auto scaled = std::chrono::duration_cast<std::chrono::microseconds>(duration * factor_);
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, scaled);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }

  std::int64_t unix_millis() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }

 private:
  double factor_;
};

}  // namespace korvik::ws::testing

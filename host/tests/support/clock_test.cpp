/*
 * Tests VirtualClock, whose time moves only when run_for is called, waking the coroutines sleeping
 * on it in deadline order. Each sleeper records its sleep length and the clock's elapsed time on
 * waking; the 1000 ms one sleeps again, showing a woken coroutine can set a later deadline within
 * the same run.
 */
#include "support/clock.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace korvik {
namespace {

namespace asio = boost::asio;

// Coroutine lambdas must not capture: parameters are copied into the coroutine frame instead.
asio::awaitable<void> sleeper(VirtualClock* clock, std::vector<std::pair<int, long>>* woke, int ms) {
  co_await clock->sleep_for(Millis(ms));
  woke->emplace_back(ms, static_cast<long>(clock->elapsed().count()));
  if (ms == 1000) {
    co_await clock->sleep_for(Millis(500));
    woke->emplace_back(1500, static_cast<long>(clock->elapsed().count()));
  }
}

TEST(VirtualClock, WakesSleepersInDeadlineOrderWithoutRealWaiting) {
  asio::io_context io;
  VirtualClock clock;
  std::vector<std::pair<int, long>> woke;
  for (int ms : {3000, 1000, 2000}) {
    asio::co_spawn(io, sleeper(&clock, &woke, ms), asio::detached);
  }
  // After 2500 ms, the 1000, 1500 and 2000 ms deadlines have fired; the 3000 ms sleeper is still
  // waiting until the next 500 ms.
  clock.run_for(io, Millis(2500));
  EXPECT_EQ(woke, (std::vector<std::pair<int, long>>{{1000, 1000}, {1500, 1500}, {2000, 2000}}));
  clock.run_for(io, Millis(500));
  EXPECT_EQ(woke.back(), (std::pair<int, long>{3000, 3000}));
  EXPECT_EQ(clock.sleepers(), 0u);
}

}  // namespace
}  // namespace korvik

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "support/async_mutex.hpp"
#include "support/clock.hpp"
#include "support/json_text.hpp"

namespace korvik {
namespace {

namespace asio = boost::asio;

// Coroutine lambdas must not capture: the lambda object dies before the coroutine ends. Parameters are copied
// into the coroutine frame instead.
asio::awaitable<void> take_lock(AsyncMutex* mutex, std::vector<int>* order, int i) {
  auto g = co_await mutex->lock();
  order->push_back(i);
}

asio::awaitable<void> sleeper(VirtualClock* clock, std::vector<std::pair<int, long>>* woke, int ms) {
  co_await clock->sleep_for(Millis(ms));
  woke->emplace_back(ms, static_cast<long>(clock->elapsed().count()));
  if (ms == 1000) {
    co_await clock->sleep_for(Millis(500));
    woke->emplace_back(1500, static_cast<long>(clock->elapsed().count()));
  }
}

TEST(AsyncMutex, TryLockFailsWhileHeldAndWaitersResumeInOrder) {
  asio::io_context io;
  AsyncMutex mutex;
  std::vector<int> order;
  auto guard = mutex.try_lock();
  ASSERT_TRUE(guard);
  EXPECT_FALSE(mutex.try_lock());
  for (int i = 0; i < 3; ++i) {
    asio::co_spawn(io, take_lock(&mutex, &order, i), asio::detached);
  }
  io.poll();
  EXPECT_TRUE(order.empty());
  guard->release();
  io.restart();
  io.run();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(mutex.is_locked());
}

TEST(VirtualClock, WakesSleepersInDeadlineOrderWithoutRealWaiting) {
  asio::io_context io;
  VirtualClock clock;
  std::vector<std::pair<int, long>> woke;
  for (int ms : {3000, 1000, 2000}) {
    asio::co_spawn(io, sleeper(&clock, &woke, ms), asio::detached);
  }
  clock.run_for(io, Millis(2500));
  EXPECT_EQ(woke, (std::vector<std::pair<int, long>>{{1000, 1000}, {1500, 1500}, {2000, 2000}}));
  clock.run_for(io, Millis(500));
  EXPECT_EQ(woke.back(), (std::pair<int, long>{3000, 3000}));
  EXPECT_EQ(clock.sleepers(), 0u);
}

TEST(JsonText, InvalidUtf8BecomesReplacementCharactersInsteadOfThrowing) {
  const std::pair<std::string, std::string> cases[] = {
      {"hola", R"("hola")"},
      {"ñandú", R"("ñandú")"},
      {"a\xff"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},                         // a stray byte
      {"x\xC3", "\"x\xEF\xBF\xBD\""},  // a sequence cut short by the end
      {"\"\n", R"("\"\n")"},
  };
  // The library's plain dump throws on such text; an answer serialised with it would end the process.
  EXPECT_THROW((void)Json("a\xff").dump(), nlohmann::json::type_error);
  for (const auto& [text, expected] : cases) EXPECT_EQ(json_text(Json(text)), expected) << text;
  // Nested values and keys too: a whole command answer.
  EXPECT_EQ(json_text(Json{{"token", "x\xfe"}, {"list", {"\xff"}}}),
            "{\"token\":\"x\xEF\xBF\xBD\",\"list\":[\"\xEF\xBF\xBD\"]}");
}

}  // namespace
}  // namespace korvik

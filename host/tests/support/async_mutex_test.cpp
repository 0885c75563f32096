#include "support/async_mutex.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

namespace korvik {
namespace {

namespace asio = boost::asio;

// Coroutine lambdas must not capture: the lambda object dies before the coroutine ends. Parameters are copied
// into the coroutine frame instead.
asio::awaitable<void> take_lock(AsyncMutex* mutex, std::vector<int>* order, int i) {
  auto g = co_await mutex->lock();
  order->push_back(i);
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

}  // namespace
}  // namespace korvik

#include "support/clock.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace korvik {
namespace {

class RealClock final : public Clock {
 public:
  boost::asio::awaitable<void> sleep_for(Millis duration) override {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
  std::int64_t unix_millis() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
};

}  // namespace

std::shared_ptr<Clock> real_clock() {
  static auto clock = std::make_shared<RealClock>();
  return clock;
}

VirtualClock::VirtualClock(std::int64_t start_unix_millis)
    : start_(start_unix_millis), now_(start_unix_millis) {}

boost::asio::awaitable<void> VirtualClock::sleep_for(Millis duration) {
  co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void()>(
      [this, duration](auto handler) {
        std::lock_guard lock(mutex_);
        Key key{now_ + std::max<std::int64_t>(0, duration.count()), next_seq_++};
        boost::asio::any_io_executor ex = boost::asio::get_associated_executor(handler);
        sleepers_.emplace(key,
                          Sleeper{std::move(ex), [h = std::move(handler)]() mutable { std::move(h)(); }});
      },
      boost::asio::use_awaitable);
}

std::int64_t VirtualClock::unix_millis() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void VirtualClock::run_for(boost::asio::io_context& io, Millis duration) {
  auto drain = [&io] {
    io.restart();
    io.poll();
  };
  drain();
  std::int64_t target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + duration.count();
  }
  while (true) {
    Sleeper sleeper;
    {
      std::lock_guard lock(mutex_);
      if (sleepers_.empty() || sleepers_.begin()->first.deadline > target) {
        now_ = target;
        break;
      }
      auto it = sleepers_.begin();
      now_ = it->first.deadline;
      sleeper = std::move(it->second);
      sleepers_.erase(it);
    }
    boost::asio::post(sleeper.executor, std::move(sleeper.resume));
    drain();
  }
  drain();
}

Millis VirtualClock::elapsed() const {
  std::lock_guard lock(mutex_);
  return Millis(now_ - start_);
}

std::size_t VirtualClock::sleepers() const {
  std::lock_guard lock(mutex_);
  return sleepers_.size();
}

}  // namespace korvik

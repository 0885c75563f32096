#include "ws/connection_task.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

#include "support/log.hpp"
#include "ws/connection_attempt.hpp"

namespace korvik::ws {
namespace {

boost::asio::awaitable<void> connection_task(std::string token, std::shared_ptr<WriteSlot> slot,
                                             shell::AppHandle& app) {
  std::uint64_t failures = 0;
  while (true) {
    AttemptOutcome outcome = co_await run_connection_attempt(token, slot, app);
    if (outcome.clean) {
      log::info(log::target::ws, "WS cerrado limpiamente. No reconectando.");
      co_return;
    }
    const std::uint32_t delay = backoff_seconds(failures);
    log::warn(log::target::ws,
              "WS error: " + outcome.error + ". Reconectando en " + std::to_string(delay) + "s...");
    (void)app.emit("ws:reconnecting", delay);
    co_await app.clock().sleep_for(std::chrono::seconds(delay));
    ++failures;
  }
}

}  // namespace

void spawn_connection_task(std::string token, std::shared_ptr<WriteSlot> slot, shell::AppHandle& app) {
  auto strand = boost::asio::make_strand(app.executor());
  boost::asio::co_spawn(strand, connection_task(std::move(token), std::move(slot), app),
                        boost::asio::detached);
}

}  // namespace korvik::ws

#include "ws/heartbeat.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "support/log.hpp"

namespace korvik::ws {
namespace {

boost::asio::awaitable<void> heartbeat(std::shared_ptr<WriteSlot> slot,
                                       std::shared_ptr<std::atomic<bool>> cancelled, shell::AppHandle& app) {
  while (true) {
    co_await app.clock().sleep_for(kHeartbeatInterval);
    if (cancelled->load()) co_return;
    auto guard = co_await slot->lock.lock();
    if (cancelled->load() || slot->writer == nullptr) co_return;
    std::shared_ptr<WsWriter> writer = slot->writer;
    Status sent = co_await writer->send_ping();
    if (!sent) {
      log::warn(log::target::ws, "Heartbeat ping falló — conexión probablemente cerrada");
      co_return;
    }
    log::debug(log::target::ws, "Heartbeat ping enviado");
  }
}

}  // namespace

HeartbeatHandle start_heartbeat(std::shared_ptr<WriteSlot> slot, shell::AppHandle& app) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  boost::asio::co_spawn(app.executor(), heartbeat(std::move(slot), cancelled, app), boost::asio::detached);
  return HeartbeatHandle(cancelled);
}

}  // namespace korvik::ws

/*
 * Serves the realtime link's commands through one shared WriteSlot kept in the app's WsState:
 * connecting only spawns a task, while sending and disconnecting read or clear the slot's writer
 * under the slot's lock, the lock the connection task also takes to install or clear it.
 */
#include "ws/commands.hpp"

#include "support/args.hpp"
#include "support/log.hpp"
#include "ws/connection_task.hpp"
#include "ws/ws_state.hpp"

namespace korvik::ws {
namespace {

// Fails when the app holds no WsState, so each command reports that error instead of touching a
// slot.
Result<std::shared_ptr<WriteSlot>> slot_of(shell::AppHandle& app) {
  auto state = require_state<WsState>(app);
  if (!state) return fail(state.error());
  return (*state)->slot;
}

}  // namespace

boost::asio::awaitable<Result<Json>> connect_command(Json args, CommandContext ctx) {
  auto token = bind_arg<std::string>(args, "idToken", "ws_connect");
  if (!token) co_return fail(token.error());
  auto slot = slot_of(ctx.app);
  if (!slot) co_return fail(slot.error());
  spawn_connection_task(std::move(*token), *slot, ctx.app);
  log::info(log::target::ws, "WS connection task spawned");
  co_return Json(nullptr);
}

boost::asio::awaitable<Result<Json>> send_text_command(Json args, CommandContext ctx) {
  auto message = bind_arg<std::string>(args, "message", "ws_send_text");
  if (!message) co_return fail(message.error());
  auto slot = slot_of(ctx.app);
  if (!slot) co_return fail(slot.error());
  // Held across the send, so a disconnect waits and cannot empty the slot mid-write.
  auto guard = co_await (*slot)->lock.lock();
  std::shared_ptr<WsWriter> writer = (*slot)->writer;
  if (writer == nullptr) co_return fail("No hay conexión WS activa");
  Status sent = co_await writer->send_text(std::move(*message));
  if (!sent) co_return fail("Error enviando WS: " + sent.error());
  co_return Json(nullptr);
}

boost::asio::awaitable<Result<Json>> disconnect_command(Json, CommandContext ctx) {
  auto slot = slot_of(ctx.app);
  if (!slot) co_return fail(slot.error());
  auto guard = co_await (*slot)->lock.lock();
  // Emptying the slot first makes a repeated disconnect answer null at once and later sends report
  // no connection.
  std::shared_ptr<WsWriter> writer = std::exchange((*slot)->writer, nullptr);
  if (writer == nullptr) co_return Json(nullptr);
  Status closed = co_await writer->send_close();
  writer.reset();
  guard.release();
  if (!closed) co_return fail("Error cerrando WS: " + closed.error());
  co_return Json(nullptr);
}

}  // namespace korvik::ws

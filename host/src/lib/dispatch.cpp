#include "lib/dispatch.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <exception>

namespace korvik {

namespace {

boost::asio::awaitable<void> run_async(AsyncCommand command, Json args, CommandContext ctx,
                                       Responder respond) {
  Result<Json> answer;
  try {
    answer = co_await command(std::move(args), ctx);
  } catch (const std::exception& e) {
    // A command must never take the process down; an escaped exception becomes its error answer.
    answer = fail(std::string("error interno del comando: ") + e.what());
  }
  respond(std::move(answer));
}

}  // namespace

bool dispatch(std::span<const CommandEntry> table, std::string_view name, Json args, CommandContext ctx,
              Responder respond) {
  for (const auto& entry : table) {
    if (entry.name != name) continue;
    if (auto* sync = std::get_if<SyncCommand>(&entry.run)) {
      Result<Json> answer;
      try {
        answer = (*sync)(args, ctx);
      } catch (const std::exception& e) {
        answer = fail(std::string("error interno del comando: ") + e.what());
      }
      respond(std::move(answer));
    } else {
      auto command = std::get<AsyncCommand>(entry.run);
      auto executor = ctx.app.executor();
      boost::asio::co_spawn(executor, run_async(command, std::move(args), std::move(ctx), std::move(respond)),
                            boost::asio::detached);
    }
    return true;
  }
  return false;
}

}  // namespace korvik

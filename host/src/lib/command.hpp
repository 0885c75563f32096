#pragma once
// A host command: a plain function of its bound arguments and the host states it needs, returning one JSON
// value or one error text. Synchronous commands run on the main thread; asynchronous ones are coroutines on the
// runtime's worker pool.
#include <boost/asio/awaitable.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "shell/app_handle.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace korvik {

struct CommandContext {
  shell::AppHandle& app;
  std::string window_label;  // the calling window
};

using SyncCommand = Result<Json> (*)(const Json& args, CommandContext& ctx);
using AsyncCommand = boost::asio::awaitable<Result<Json>> (*)(Json args, CommandContext ctx);

struct CommandEntry {
  std::string_view name;
  std::variant<SyncCommand, AsyncCommand> run;
};

// The shell's error for a command that needs a host state nobody registered yet.
std::string missing_state_error(std::string_view type_name);

template <class T>
Result<std::shared_ptr<T>> require_state(shell::AppHandle& app, std::string_view type_name) {
  if (auto state = app.states().try_get<T>()) return state;
  return fail(missing_state_error(type_name));
}

}  // namespace korvik

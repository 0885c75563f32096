#pragma once
// The command contract every feature module programs against. A host command is a plain function of its bound
// arguments and the host states it needs, returning one JSON value or one error text. Synchronous commands
// run on the main thread; asynchronous ones are coroutines on the runtime's worker pool. The contract lives
// in the top namespace: it is the shared vocabulary of the shell, the feature modules and the command table.
#include <boost/asio/awaitable.hpp>
#include <concepts>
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

// The shell's answer to a name that no command and no plugin operation has.
std::string unknown_command_error(std::string_view name);

// A host state names itself for the missing-state error.
template <class T>
concept NamedHostState = requires {
  { T::kName } -> std::convertible_to<std::string_view>;
};

template <NamedHostState T>
Result<std::shared_ptr<T>> require_state(shell::AppHandle& app) {
  if (auto state = app.states().try_get<T>()) return state;
  return fail(missing_state_error(T::kName));
}

}  // namespace korvik

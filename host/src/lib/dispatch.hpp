#pragma once
#include <functional>
#include <span>

#include "shell/command.hpp"

namespace korvik {

// Called exactly once per command call with its answer; may be called from any thread.
using Responder = std::function<void(Result<Json>)>;

// The commands in the order the handler compares names.
std::span<const CommandEntry> command_table();

// Runs the named command: a synchronous one before returning, an asynchronous one as a detached task on the
// runtime. Returns false, without answering, when no command has this name (the shell answers it then).
bool dispatch(std::span<const CommandEntry> table, std::string_view name, Json args, CommandContext ctx,
              Responder respond);

}  // namespace korvik

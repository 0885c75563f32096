#pragma once
// The two commands that belong to no subsystem.
#include "shell/command.hpp"

namespace korvik {

Result<Json> greet_command(const Json& args, CommandContext& ctx);
Result<Json> get_app_version_command(const Json& args, CommandContext& ctx);

}  // namespace korvik

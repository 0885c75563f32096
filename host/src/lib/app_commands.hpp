#pragma once
// The commands that belong to no subsystem.
#include "shell/command.hpp"

namespace korvik {

Result<Json> greet_command(const Json& args, CommandContext& ctx);
Result<Json> get_app_version_command(const Json& args, CommandContext& ctx);

// close_app: leaves the application. The page calls it only after an adult passed the gate "Cerrar Korvik"
// (the process plugin stays denied to the page). The microphone is released first; then the event loop ends
// and the process exits with status 0, whatever the kid-safe mode.
Result<Json> close_app_command(const Json& args, CommandContext& ctx);

}  // namespace korvik

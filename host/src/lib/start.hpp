#pragma once

namespace korvik {
// The host's start routine: logging, plugins, hooks, configuration, then the shell's event loop.
// Returns the process exit code.
int run_app(int argc, char** argv);
}  // namespace korvik

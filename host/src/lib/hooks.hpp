#pragma once
// The hooks the host hands to the shell: command handler, page-load hook, setup hook.
#include "shell/hooks.hpp"

namespace korvik {

shell::ShellHooks make_host_hooks();

// Setup hook: logs and registers the two host states, WsState then KidSafeState.
Status setup_hook(shell::AppHandle& app);

// Page-load hook: never blocks and never refuses because of a missing or busy state.
shell::PageLoadDecision page_load_hook(shell::AppHandle& app, shell::Webview& webview,
                                       const shell::PageLoadEvent& event);

}  // namespace korvik

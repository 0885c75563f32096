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

// Close request from the window manager (Alt+F4, the title bar's button): refused while the window is locked
// down in strict mode, so a child cannot leave the app without the adult gate. Never blocks.
bool close_requested_hook(shell::AppHandle& app);

}  // namespace korvik

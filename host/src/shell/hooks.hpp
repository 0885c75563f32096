#pragma once
// What the host hands to the shell: the command handler, the page-load hook and the setup hook.
#include <functional>
#include <string>
#include <string_view>

#include "shell/app_handle.hpp"
#include "shell/webview.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace korvik::shell {

using CommandResponder = std::function<void(Result<Json>)>;

struct ShellHooks {
  // Returns false, without answering, for a name it does not know; the shell then answers with its
  // unknown-command error.
  std::function<bool(AppHandle&, std::string_view name, Json args, std::string window_label,
                     CommandResponder respond)>
      command_handler;
  // Runs on the main thread for every page load; must never block.
  std::function<PageLoadDecision(AppHandle&, Webview&, const PageLoadEvent&)> page_load;
  // Runs once on the main thread when the application is built.
  std::function<Status(AppHandle&)> setup;
  // Asked on the main thread when the user or the window manager asks to close the window (not when the
  // process is told to stop); false keeps it open. Must never block.
  std::function<bool(AppHandle&)> close_requested;
};

}  // namespace korvik::shell

#pragma once
// The GTK 3 + WebKitGTK 4.1 backend of the desktop shell: one window with one webview, the app's own origin
// served from the asset table, the command bridge in an isolated script world, events delivered in batches.
#include <memory>
#include <vector>

#include "shell/app_config.hpp"
#include "shell/asset_table.hpp"
#include "shell/hooks.hpp"
#include "shell/plugins.hpp"
#include "support/result.hpp"

namespace korvik::shell::gtk {

struct ShellOptions {
  AppConfig config;
  std::vector<std::unique_ptr<Plugin>> plugins;  // the standard plugins, in registration order
  bool automation = false;                       // let WebKitWebDriver drive the app
  unsigned runtime_threads = 2;
  const AssetTable* assets = nullptr;  // what the app's origin serves; null: the web UI compiled in
};

// Builds the application and runs its event loop until the main window closes or the process is told to stop.
// Fails, without running, when the application cannot be built (for example, no display).
Status run(ShellOptions options, ShellHooks hooks);

}  // namespace korvik::shell::gtk

#pragma once
// Shell plugins: operations the shell offers besides the host's commands, called as
// "plugin:<plugin>|<operation>". Six are registered in order (external opener, dialogs, notifications,
// updater, process control, operating-system information) next to the shell's core groups (events,
// application, windows, webviews, paths). The page reaches them only through the permission check.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_config.hpp"
#include "shell/app_handle.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace korvik::shell {

// What plugins need from the platform backend.
class PluginHost {
 public:
  virtual ~PluginHost() = default;
  virtual AppHandle& app() = 0;
  virtual const AppConfig& config() = 0;
  // Read-only window/webview queries ("inner_size", "is_fullscreen", ...) and the internal maximize toggle.
  virtual Result<Json> window_operation(std::string_view label, std::string_view operation,
                                        const Json& args) = 0;
  virtual void exit(int code) = 0;
  virtual void restart() = 0;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  virtual Result<Json> call(std::string_view operation, const Json& args, PluginHost& host) = 0;
};

// The six plugins in registration order.
std::vector<std::unique_ptr<Plugin>> make_standard_plugins();
// The shell's own groups (event, app, window, webview, path).
std::vector<std::unique_ptr<Plugin>> make_core_plugins();

// "plugin:shell|open" → {"shell", "open"}; nothing when the name is not a plugin operation.
std::optional<std::pair<std::string_view, std::string_view>> split_plugin_operation(std::string_view name);

// Runs a plugin operation. Calls from the page go through the permission check first.
Result<Json> call_plugin(const std::vector<std::unique_ptr<Plugin>>& plugins, std::string_view name,
                         const Json& args, PluginHost& host, bool from_page);

// The updater endpoint with its placeholders filled in (nothing in the app starts a check).
std::string updater_url(std::string_view endpoint, std::string_view target, std::string_view arch,
                        std::string_view current_version);

}  // namespace korvik::shell

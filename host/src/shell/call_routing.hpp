#pragma once
// Where a call from the page goes. A plugin operation ("plugin:<plugin>|<operation>") goes to the first
// plugin of that name, searching the groups in order, once the page's permission check has passed; any other
// name goes to the host's command table.
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/plugins.hpp"

namespace korvik::shell {

using PluginGroup = std::vector<std::unique_ptr<Plugin>>;

struct RouteToCommand {};
struct RouteToPlugin {
  Plugin* plugin;
  std::string_view operation;  // a view into the routed name
};
struct RouteRefused {
  std::string error;
  bool permission_denied;  // refused by the page's permission check (worth a warning), not merely unknown
};
using CallRoute = std::variant<RouteToCommand, RouteToPlugin, RouteRefused>;

// `from_page`: the call comes from the page and needs the permission check.
CallRoute route_call(std::string_view name, std::initializer_list<const PluginGroup*> groups, bool from_page);

}  // namespace korvik::shell

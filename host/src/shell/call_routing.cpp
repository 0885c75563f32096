#include "shell/call_routing.hpp"

#include "shell/permissions.hpp"

namespace korvik::shell {

CallRoute route_call(std::string_view name, std::initializer_list<const PluginGroup*> groups,
                     bool from_page) {
  auto parts = split_plugin_operation(name);
  if (!parts) return RouteToCommand{};
  if (from_page) {
    if (auto allowed = check_page_permission(name); !allowed) return RouteRefused{allowed.error(), true};
  }
  for (const auto* group : groups) {
    for (const auto& plugin : *group) {
      if (plugin->name() == parts->first) return RouteToPlugin{plugin.get(), parts->second};
    }
  }
  return RouteRefused{"operación desconocida: " + std::string(name), false};
}

}  // namespace korvik::shell

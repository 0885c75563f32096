/*
 * Tests route_call, which maps a call name to a CallRoute. The route is either the command table,
 * a named plugin operation, or a refusal marked as a permission denial or as unknown. Plugin
 * groups are searched in the order given. Page calls pass a permission check before a plugin is
 * chosen, while host calls skip it. call_plugin is checked to refuse in the same ways.
 * permission_granted is checked for which device requests the app's own page may receive.
 */
#include "shell/call_routing.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "shell/app_config.hpp"
#include "shell/device_permission.hpp"
#include "testing/fake_app.hpp"

namespace korvik::shell {
namespace {

// One route, written as text for the table: "command", "plugin <name> <operation>", "denied <error>" or
// "unknown <error>".
std::string describe(const CallRoute& route) {
  if (std::holds_alternative<RouteToCommand>(route)) return "command";
  if (auto* p = std::get_if<RouteToPlugin>(&route)) {
    return "plugin " + std::string(p->plugin->name()) + " " + std::string(p->operation);
  }
  // A route that is neither a command nor a plugin must be a refusal, since std::get throws if the
  // variant holds anything else.
  const auto& refused = std::get<RouteRefused>(route);
  return (refused.permission_denied ? "denied " : "unknown ") + refused.error;
}

TEST(CallRouting, PageCallsGoToTheFirstPluginOfTheirNameAfterThePermissionCheckElseToTheCommands) {
  const PluginGroup core = make_core_plugins();
  const PluginGroup standard = make_standard_plugins();
  struct Case {
    const char* name;
    bool from_page;
    std::string route;
  };
  // A name routes to a plugin only if it has the plugin: prefix and a non-empty plugin name and
  // operation on either side of '|'. Every other name, including the empty one, goes to the
  // command table.
  const Case cases[] = {
      {"greet", true, "command"},
      {"kid_safe_apply", true, "command"},
      {"", true, "command"},
      // Not a well-formed plugin operation: the command table answers (with its unknown-command error).
      {"plugin:window", true, "command"},
      {"plugin:|x", true, "command"},
      {"plugin:window|", true, "command"},
      {"plugin:window|inner_size", true, "plugin window inner_size"},
      {"plugin:webview|webview_size", true, "plugin webview webview_size"},
      {"plugin:event|listen", true, "plugin event listen"},
      {"plugin:shell|open", true, "plugin shell open"},
      {"plugin:window|set_fullscreen", true,
       "denied permiso denegado: la página no puede usar plugin:window|set_fullscreen"},
      {"plugin:process|exit", true, "denied permiso denegado: la página no puede usar plugin:process|exit"},
      {"plugin:os|platform", true, "denied permiso denegado: la página no puede usar plugin:os|platform"},
      // The host itself skips the check; a plugin nobody registered is unknown either way.
      {"plugin:process|exit", false, "plugin process exit"},
      {"plugin:image|new", true, "unknown operación desconocida: plugin:image|new"},
      {"plugin:image|new", false, "unknown operación desconocida: plugin:image|new"},
  };
  // Every case searches the core group before the standard group.
  for (const auto& c : cases) {
    EXPECT_EQ(describe(route_call(c.name, {&core, &standard}, c.from_page)), c.route) << c.name;
  }
}

TEST(CallRouting, EarlierGroupsWinAndCallPluginUsesTheSameRoute) {
  PluginGroup first = make_core_plugins();
  PluginGroup second = make_core_plugins();
  // Both groups hold the same core plugins. The expected pointer is entry 1 of first, so a match
  // taken from second would compare unequal.
  auto route = route_call("plugin:app|version", {&first, &second}, true);
  ASSERT_TRUE(std::holds_alternative<RouteToPlugin>(route));
  EXPECT_EQ(std::get<RouteToPlugin>(route).plugin, first[1].get());

  boost::asio::io_context io;
  testing::FakeApp app(io);
  // A minimal PluginHost: window operations echo the operation name back, exit and restart do
  // nothing, and config returns the built app configuration.
  struct Host final : PluginHost {
    explicit Host(AppHandle& a) : app_(a), config_(build_app_config()) {}
    AppHandle& app() override { return app_; }
    const AppConfig& config() override { return config_; }
    Result<Json> window_operation(std::string_view, std::string_view op, const Json&) override {
      return Json(std::string(op));
    }
    void exit(int) override {}
    void restart() override {}
    AppHandle& app_;
    AppConfig config_;
  } host(app);
  // call_plugin refuses a name that is not a plugin operation with the unknown-operation error and
  // does not fall back to commands. It denies page calls with the same message as route_call.
  EXPECT_EQ(call_plugin(first, "greet", Json::object(), host, true).error(), "operación desconocida: greet");
  EXPECT_EQ(call_plugin(first, "plugin:window|set_size", Json::object(), host, true).error(),
            "permiso denegado: la página no puede usar plugin:window|set_size");
}

TEST(DevicePermission, OnlyTheCameraAndTheDeviceListAndOnlyForTheAppsOwnPage) {
  using enum PermissionRequestKind;
  struct Case {
    PermissionRequestKind kind;
    bool app_page;
    bool granted;
  };
  // Only Camera and DeviceList are granted, and only when app_page is true. Every other kind is
  // refused even for the app's own page.
  const Case cases[] = {
      {Camera, true, true},         {Camera, false, false},    {DeviceList, true, true},
      {DeviceList, false, false},   {Microphone, true, false}, {CameraAndMicrophone, true, false},
      {ScreenCapture, true, false}, {Other, true, false},      {Microphone, false, false},
      {Other, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(permission_granted(c.kind, c.app_page), c.granted)
        << static_cast<int>(c.kind) << (c.app_page ? " app" : " other");
  }
}

}  // namespace
}  // namespace korvik::shell

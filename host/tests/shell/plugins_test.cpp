/*
 * Checks the plugin lists against a host whose window operations just echo their operation's name.
 * The standard list is checked for its order, for the opener reaching the fake app only for an
 * accepted address, and for the page-call flag blocking operations the host itself may still use.
 * The core list is checked for window queries, blocked window changes, event emission and the app
 * version, and the updater endpoint is checked for its template.
 */
#include "shell/plugins.hpp"

#include <gtest/gtest.h>

#include "config/build_settings.hpp"
#include "testing/fake_app.hpp"

namespace korvik::shell {
namespace {

// Window operations answer with the operation's name, so a test can see which operation reached
// the host; exit records its code.
class FakeHost final : public PluginHost {
 public:
  explicit FakeHost(AppHandle& app) : app_(app), config_(build_app_config()) {}
  AppHandle& app() override { return app_; }
  const AppConfig& config() override { return config_; }
  Result<Json> window_operation(std::string_view, std::string_view op, const Json&) override {
    return Json(std::string(op));
  }
  void exit(int code) override { exited = code; }
  void restart() override {}
  std::optional<int> exited;

 private:
  AppHandle& app_;
  AppConfig config_;
};

TEST(Plugins, StandardPluginsInOrderAndPageCallsChecked) {
  auto standard = make_standard_plugins();
  std::vector<std::string> names;
  for (const auto& p : standard) names.emplace_back(p->name());
  EXPECT_EQ(names, (std::vector<std::string>{"shell", "dialog", "notification", "updater", "process", "os"}));

  boost::asio::io_context io;
  testing::FakeApp app(io);
  FakeHost host(app);
  // A final argument of true marks the call as made by the page, so the page's permission check
  // applies.
  auto opened =
      call_plugin(standard, "plugin:shell|open", Json{{"path", "https://korvik.app/ayuda"}}, host, true);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(app.opened_urls(), std::vector<std::string>{"https://korvik.app/ayuda"});
  auto refused = call_plugin(standard, "plugin:shell|open", Json{{"path", "file:///etc/passwd"}}, host, true);
  EXPECT_FALSE(refused);
  // The refused address never reached the app; only the first URL is recorded.
  EXPECT_EQ(app.opened_urls().size(), 1u);

  // Present but not granted to the page; the host itself may call them.
  EXPECT_FALSE(call_plugin(standard, "plugin:process|exit", Json::object(), host, true));
  // The refused exit never reached the host.
  EXPECT_FALSE(host.exited);
  // The same operation succeeds when the host makes the call and fails when the page does.
  EXPECT_EQ(*call_plugin(standard, "plugin:os|platform", Json::object(), host, false), "linux");
  EXPECT_FALSE(call_plugin(standard, "plugin:os|platform", Json::object(), host, true));

  auto core = make_core_plugins();
  // The answer is the fake host's echo, which shows the query passed the permission check and
  // reached window_operation.
  EXPECT_EQ(*call_plugin(core, "plugin:window|inner_size", Json::object(), host, true), "inner_size");
  EXPECT_FALSE(call_plugin(core, "plugin:window|set_fullscreen", Json{{"value", true}}, host, true));
  ASSERT_TRUE(
      call_plugin(core, "plugin:event|emit", Json{{"event", "x"}, {"payload", {{"a", 1}}}}, host, true));
  // The payload reaches the app as compact JSON text.
  EXPECT_EQ(app.events_named("x").at(0).payload, R"({"a":1})");
  EXPECT_EQ(*call_plugin(core, "plugin:app|version", Json::object(), host, true), "0.1.1");
}

TEST(Plugins, UpdaterIsConfiguredFromTheProfile) {
  auto config = build_app_config();
  EXPECT_TRUE(config.updater.endpoint.starts_with("https://"));
  EXPECT_TRUE(config.updater.endpoint.ends_with("/releases/{{target}}/{{arch}}/{{current_version}}.json"));
  // Each placeholder in the template is replaced in place by the target, the architecture and the
  // current version.
  EXPECT_EQ(updater_url("https://x/releases/{{target}}/{{arch}}/{{current_version}}.json", "linux", "x86_64",
                        "0.1.1"),
            "https://x/releases/linux/x86_64/0.1.1.json");
}

}  // namespace
}  // namespace korvik::shell

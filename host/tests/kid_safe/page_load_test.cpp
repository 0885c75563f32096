// The page-load decision: a refused navigation is cancelled before it loads, the app's own pages never are.
#include "kid_safe/page_load.hpp"

#include <gtest/gtest.h>

#include "config/build_settings.hpp"
#include "kid_safe/allowlist.hpp"
#include "support/fake_app.hpp"
#include "support/log.hpp"

namespace korvik::kid_safe {
namespace {

using shell::PageLoadDecision;

class PageLoad : public ::testing::Test {
 protected:
  boost::asio::io_context io;
  testing::FakeApp app{io};
  std::vector<std::string> defaults = default_allowlist();
};

TEST_F(PageLoad, NoCheckWithoutLockdown) {
  log::Capture capture;
  for (auto mode : {std::optional<KidSafeMode>{}, std::optional<KidSafeMode>{KidSafeMode::Off}}) {
    for (const char* url : {"https://evil.example/", "javascript:alert(1)", "", "\x01"}) {
      EXPECT_EQ(page_load_decision(app, mode, defaults, url), PageLoadDecision::Allow) << url;
    }
  }
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(PageLoad, DecisionsInStrictAndSoft) {
  const std::string product(build::product_host);
  const std::pair<std::string, PageLoadDecision> cases[] = {
      // The app reloading itself, and the webview's first empty document.
      {"korvik://localhost/", PageLoadDecision::Allow},
      {"korvik://localhost/index.html?x=1#/hogar", PageLoadDecision::Allow},
      {"KORVIK://localhost/", PageLoadDecision::Allow},
      {"about:blank", PageLoadDecision::Allow},
      {"about:blank#top", PageLoadDecision::Allow},
      // Anything else under those schemes is not the app.
      {"korvik://localhost.evil.example/", PageLoadDecision::Cancel},
      {"korvik://evil/", PageLoadDecision::Cancel},
      {"korvik://localhost:8080/", PageLoadDecision::Cancel},
      {"about:srcdoc", PageLoadDecision::Cancel},
      {"about:blank?x", PageLoadDecision::Cancel},
      // The allowlist decides the rest.
      {"https://" + product + "/lecciones", PageLoadDecision::Allow},
      {"https://evil.example/", PageLoadDecision::Cancel},
      {"https://evil.example/page", PageLoadDecision::Cancel},
      {"https://evil.example/a/", PageLoadDecision::Cancel},
      {"file:///etc/passwd", PageLoadDecision::Cancel},
      {"javascript:alert(1)", PageLoadDecision::Cancel},
      {"data:text/html,<h1>x</h1>", PageLoadDecision::Cancel},
      {"", PageLoadDecision::Cancel},
  };
  for (auto mode : {KidSafeMode::Strict, KidSafeMode::Soft}) {
    for (const auto& [url, expected] : cases) {
      SCOPED_TRACE(url);
      app.clear_events();
      log::Capture capture;
      EXPECT_EQ(page_load_decision(app, mode, defaults, url), expected);
      const auto events = app.events_named("kid_safe:event");
      if (expected == PageLoadDecision::Allow) {
        EXPECT_TRUE(events.empty());
        continue;
      }
      ASSERT_EQ(events.size(), 1u);
      const Json event = events[0].json();
      EXPECT_EQ(event["event_type"], "url_blocked");
      EXPECT_EQ(event["mode"], wire_name(mode));
      EXPECT_EQ(event["payload"], (Json{{"url", url}}));
      const auto lines = capture.lines();
      ASSERT_FALSE(lines.empty());
      EXPECT_NE(lines[0].find(" WARN korvik_desktop_lib: kid_safe: URL bloqueada por allowlist url="),
                std::string::npos)
          << lines[0];
      EXPECT_NE(lines[0].find(std::string(" mode=") + std::string(wire_name(mode))), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace korvik::kid_safe

// The page-load decision: the main frame never leaves the app, subframes follow the allowlist, and a refused
// navigation is reported and cancelled before anything changes on screen.
#include "kid_safe/page_load.hpp"

#include <gtest/gtest.h>

#include "config/build_settings.hpp"
#include "kid_safe/allowlist.hpp"
#include "support/log.hpp"
#include "testing/fake_app.hpp"

namespace korvik::kid_safe {
namespace {

using shell::NavigationFrame;
using shell::PageLoadDecision;

constexpr auto kAllow = NavigationVerdict::Allow;
constexpr auto kNotListed = NavigationVerdict::NotAllowlisted;
constexpr auto kLeaves = NavigationVerdict::LeavesApp;

class PageLoad : public ::testing::Test {
 protected:
  boost::asio::io_context io;
  testing::FakeApp app{io};
  std::vector<std::string> defaults = default_allowlist();
};

TEST_F(PageLoad, NoCheckWithoutLockdown) {
  log::Capture capture;
  for (auto mode : {std::optional<KidSafeMode>{}, std::optional<KidSafeMode>{KidSafeMode::Off}}) {
    const KidSafeSnapshot snapshot{mode, defaults};
    for (auto frame : {NavigationFrame::Unknown, NavigationFrame::Main}) {
      for (const char* url : {"https://evil.example/", "javascript:alert(1)", "", "\x01"}) {
        EXPECT_EQ(navigation_verdict(snapshot, url, frame), kAllow) << url;
        EXPECT_EQ(page_load_decision(app, snapshot, url, frame), PageLoadDecision::Allow) << url;
      }
    }
  }
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(capture.lines().empty());
}

struct Row {
  std::string url;
  NavigationVerdict request;     // frame not known yet: main frame or subframe
  NavigationVerdict main_frame;  // the main frame's new document
};

std::vector<Row> rows() {
  const std::string product(build::product_host);
  return {
      // The app loading, reloading or stepping through its own history: allowed everywhere.
      {"korvik://localhost/", kAllow, kAllow},
      {"korvik://localhost/index.html?x=1#/hogar", kAllow, kAllow},
      {"KORVIK://localhost/", kAllow, kAllow},
      // A frame's first, empty document: a subframe may hold it, the window may not show it.
      {"about:blank", kAllow, kLeaves},
      {"about:blank#top", kAllow, kLeaves},
      // Anything else under those schemes is not the app.
      {"korvik://localhost.evil.example/", kNotListed, kLeaves},
      {"korvik://evil/", kNotListed, kLeaves},
      {"korvik://localhost:8080/", kNotListed, kLeaves},
      {"about:srcdoc", kNotListed, kLeaves},
      {"about:blank?x", kNotListed, kLeaves},
      // The allowlist decides for subframes (an enrichment); the window stays on the app all the same.
      {"https://" + product + "/lecciones", kAllow, kLeaves},
      {"https://" + product + "/", kAllow, kLeaves},
      {"https://juegos." + product + "/memoria?nivel=2", kAllow, kLeaves},
      {"https://evil.example/", kNotListed, kLeaves},
      {"https://evil.example/page", kNotListed, kLeaves},
      {"https://evil.example/a/", kNotListed, kLeaves},
      {"file:///etc/passwd", kNotListed, kLeaves},
      {"javascript:alert(1)", kNotListed, kLeaves},
      {"data:text/html,<h1>x</h1>", kNotListed, kLeaves},
      {"", kNotListed, kLeaves},
  };
}

TEST_F(PageLoad, VerdictsInStrictAndSoftByFrame) {
  for (auto mode : {KidSafeMode::Strict, KidSafeMode::Soft}) {
    const KidSafeSnapshot snapshot{mode, defaults};
    for (const auto& row : rows()) {
      SCOPED_TRACE(row.url);
      EXPECT_EQ(navigation_verdict(snapshot, row.url, NavigationFrame::Unknown), row.request);
      EXPECT_EQ(navigation_verdict(snapshot, row.url, NavigationFrame::Main), row.main_frame);
    }
  }
}

TEST_F(PageLoad, EveryRefusalIsCancelledLoggedAndReportedAsUrlBlocked) {
  for (auto mode : {KidSafeMode::Strict, KidSafeMode::Soft}) {
    const KidSafeSnapshot snapshot{mode, defaults};
    for (const auto& row : rows()) {
      for (auto [frame, verdict] : {std::pair{NavigationFrame::Unknown, row.request},
                                    std::pair{NavigationFrame::Main, row.main_frame}}) {
        SCOPED_TRACE(row.url + (frame == NavigationFrame::Main ? " (ventana principal)" : " (petición)"));
        app.clear_events();
        log::Capture capture;
        const PageLoadDecision decision = page_load_decision(app, snapshot, row.url, frame);
        const auto events = app.events_named("kid_safe:event");
        if (verdict == kAllow) {
          EXPECT_EQ(decision, PageLoadDecision::Allow);
          EXPECT_TRUE(events.empty());
          EXPECT_TRUE(capture.lines().empty());
          continue;
        }
        EXPECT_EQ(decision, PageLoadDecision::Cancel);
        ASSERT_EQ(events.size(), 1u);
        const Json event = events[0].json();
        EXPECT_EQ(event["event_type"], "url_blocked");
        EXPECT_EQ(event["mode"], wire_name(mode));
        EXPECT_EQ(event["payload"], (Json{{"url", row.url}}));
        const auto lines = capture.lines();
        ASSERT_FALSE(lines.empty());
        const std::string expected =
            verdict == kNotListed ? " WARN korvik_desktop_lib: kid_safe: URL bloqueada por allowlist url="
                                  : " WARN korvik_desktop_lib: kid_safe: URL bloqueada: la ventana "
                                    "principal no sale de la app url=";
        EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(std::string(" mode=") + std::string(wire_name(mode))), std::string::npos);
      }
    }
  }
}

TEST_F(PageLoad, TheMainFrameRuleHoldsWhateverTheAllowlistAdmits) {
  // Even a list that admits every https host, or the app's own scheme spelt as a pattern, keeps the window
  // home.
  for (const auto& allowlist :
       {std::vector<std::string>{"https://*/*"}, std::vector<std::string>{"korvik://*/*"}}) {
    const KidSafeSnapshot snapshot{KidSafeMode::Strict, allowlist};
    SCOPED_TRACE(allowlist[0]);
    EXPECT_EQ(navigation_verdict(snapshot, "https://cualquiera.example/", NavigationFrame::Main), kLeaves);
    EXPECT_EQ(navigation_verdict(snapshot, "korvik://otro/", NavigationFrame::Main), kLeaves);
    EXPECT_EQ(navigation_verdict(snapshot, "korvik://localhost/", NavigationFrame::Main), kAllow);
  }
  EXPECT_EQ(navigation_verdict({KidSafeMode::Strict, {"https://*/*"}}, "https://cualquiera.example/",
                               NavigationFrame::Unknown),
            kAllow);
}

}  // namespace
}  // namespace korvik::kid_safe

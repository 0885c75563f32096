/*
 * Tests the app's lifecycle hooks against a fake app and a webview that does nothing: setup,
 * page-load filtering and the window close request. Setup registers ws::WsState and
 * kid_safe::KidSafeState, and a second setup keeps the first registration. The page-load hook
 * decides from the kid-safe state's last recorded snapshot (mode plus URL allowlist), even while
 * the state's lock is held elsewhere. The cases shown emit one kid_safe:event per cancelled load.
 * The close hook refuses only in strict mode or while the lock is held. Tests set the state
 * directly with record(), and a debug-level log capture checks the hooks' lines.
 */
#include "lib/hooks.hpp"

#include <gtest/gtest.h>

#include "kid_safe/kid_safe_state.hpp"
#include "support/log.hpp"
#include "testing/fake_app.hpp"
#include "ws/ws_state.hpp"

namespace korvik {
namespace {

// Reports the fixed label main and the app's own URL; eval does nothing and succeeds.
class NullWebview final : public shell::Webview {
 public:
  explicit NullWebview(shell::Window& w) : window_(w) {}
  std::string label() const override { return "main"; }
  std::string url() const override { return "korvik://localhost/"; }
  shell::Window& window() override { return window_; }
  Status eval(std::string) override { return {}; }

 private:
  shell::Window& window_;
};

class Hooks : public ::testing::Test {
 protected:
  boost::asio::io_context io;
  testing::FakeApp app{io};
  NullWebview view{app.main_window()};
  // Debug level, so that the per-load Started line and the state-not-found line are captured.
  log::Capture capture{*log::Filter::parse("debug")};
};

TEST_F(Hooks, SetupRegistersBothStatesOnceAndLogs) {
  ASSERT_TRUE(setup_hook(app));
  auto ws = app.states().try_get<ws::WsState>();
  auto ks = app.states().try_get<kid_safe::KidSafeState>();
  ASSERT_TRUE(ws);
  ASSERT_TRUE(ks);
  // A fresh state has no mode, an empty allowlist and generation zero.
  EXPECT_FALSE(ks->snapshot()->mode.has_value());
  EXPECT_TRUE(ks->snapshot()->allowlist.empty());
  EXPECT_EQ(ks->inactivity_generation.load(), 0u);
  // A second setup still succeeds, and the same KidSafeState pointer is checked to remain
  // registered.
  ASSERT_TRUE(setup_hook(app));
  EXPECT_EQ(app.states().try_get<kid_safe::KidSafeState>(), ks);  // the first registration stays
  EXPECT_TRUE(capture.contains("INFO korvik_desktop_lib: App setup completo. Handle ready."));
  EXPECT_TRUE(app.events().empty());
}

TEST_F(Hooks, PageLoadBeforeSetupIsAllowed) {
  // No setup has run, so there is no KidSafeState and any URL is allowed.
  auto decision = page_load_hook(app, view, {"https://example.com/", shell::PageLoadPhase::Started});
  EXPECT_EQ(decision, shell::PageLoadDecision::Allow);
  EXPECT_TRUE(capture.contains("on_page_load Started url=https://example.com/"));
  EXPECT_TRUE(
      capture.contains("DEBUG korvik_desktop_lib: KidSafeState no encontrado, permitiendo navegación"));
}

TEST_F(Hooks, PageLoadWhileTheLockIsHeldAnswersFromTheLastSnapshotAtOnce) {
  ASSERT_TRUE(setup_hook(app));
  auto state = app.states().try_get<kid_safe::KidSafeState>();
  // Strict mode with one allowed pattern; the try_lock below then holds the lock the way an apply
  // would.
  state->record(kid_safe::KidSafeMode::Strict, {"https://korvik.app/*"});
  // While this guard holds the lock, any decision must come from the snapshot, since the hook
  // cannot take the lock itself.
  auto held = state->lock.try_lock();
  ASSERT_TRUE(held);
  using shell::NavigationFrame;
  using shell::PageLoadDecision;
  // A remote main-frame load is cancelled even when the allowlist matches, while the app's own URL
  // passes. Loads of unknown frame kind follow the allowlist, so two of the four cases are
  // cancelled.
  const struct {
    const char* url;
    NavigationFrame frame;
    PageLoadDecision expected;
  } cases[] = {
      {"https://example.com/", NavigationFrame::Unknown, PageLoadDecision::Cancel},
      {"https://korvik.app/ayuda", NavigationFrame::Unknown, PageLoadDecision::Allow},
      {"https://korvik.app/ayuda", NavigationFrame::Main, PageLoadDecision::Cancel},
      {"korvik://localhost/", NavigationFrame::Main, PageLoadDecision::Allow},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_load_hook(app, view, {c.url, shell::PageLoadPhase::Started, c.frame}), c.expected)
        << c.url;
  }
  // Two events, matching the two cancelled loads.
  EXPECT_EQ(app.events_named("kid_safe:event").size(), 2u);
  EXPECT_FALSE(capture.contains("lock ocupado"));
  EXPECT_TRUE(held->owns_lock());  // the hook never took or released it

  // An apply that records while the lock is still held elsewhere is seen by the very next decision.
  state->record(kid_safe::KidSafeMode::Soft, {"https://example.com/*"});
  EXPECT_EQ(page_load_hook(app, view, {"https://example.com/", shell::PageLoadPhase::Started}),
            PageLoadDecision::Allow);
}

TEST_F(Hooks, OneStartedLinePerPageLoadAlthoughTheMainFrameIsAskedTwice) {
  ASSERT_TRUE(setup_hook(app));
  // The same load is reported first without a frame and then as the Main frame; only one Started
  // line may appear.
  page_load_hook(app, view, {"korvik://localhost/", shell::PageLoadPhase::Started});
  page_load_hook(app, view,
                 {"korvik://localhost/", shell::PageLoadPhase::Started, shell::NavigationFrame::Main});
  std::size_t started = 0;
  for (const auto& line : capture.lines()) started += line.find("on_page_load Started") != std::string::npos;
  EXPECT_EQ(started, 1u);
}

TEST_F(Hooks, FinishedLoadsAreIgnored) {
  // A Finished load is allowed and not logged, even without setup.
  auto decision = page_load_hook(app, view, {"https://example.com/", shell::PageLoadPhase::Finished});
  EXPECT_EQ(decision, shell::PageLoadDecision::Allow);
  EXPECT_FALSE(capture.contains("on_page_load"));
}

TEST(HooksLogFilter, StartedLineNeedsDebug) {
  boost::asio::io_context io;
  testing::FakeApp app{io};
  NullWebview view{app.main_window()};
  // The default filter drops the debug-level Started line.
  log::Capture capture{log::Filter{}};
  page_load_hook(app, view, {"https://example.com/", shell::PageLoadPhase::Started});
  EXPECT_FALSE(capture.contains("on_page_load Started"));
}

}  // namespace
}  // namespace korvik

namespace korvik {
namespace {

TEST(HooksKidSafe, StrictModeCancelsARefusedPageBeforeItLoadsButNeverTheAppItself) {
  boost::asio::io_context io;
  testing::FakeApp app{io};
  NullWebview view{app.main_window()};
  ASSERT_TRUE(setup_hook(app));
  auto state = app.states().try_get<kid_safe::KidSafeState>();
  state->record(kid_safe::KidSafeMode::Strict, {"https://korvik.app/*"});
  using shell::PageLoadDecision;
  // Under strict mode with only korvik.app allowed, example.com is cancelled with or without the
  // trailing slash, while korvik.app and the app's own URL pass.
  EXPECT_EQ(page_load_hook(app, view, {"https://example.com/", shell::PageLoadPhase::Started}),
            PageLoadDecision::Cancel);
  EXPECT_EQ(page_load_hook(app, view, {"https://example.com", shell::PageLoadPhase::Started}),
            PageLoadDecision::Cancel);  // a refused site root too
  EXPECT_EQ(page_load_hook(app, view, {"https://korvik.app/ayuda", shell::PageLoadPhase::Started}),
            PageLoadDecision::Allow);
  EXPECT_EQ(page_load_hook(app, view, {"korvik://localhost/", shell::PageLoadPhase::Started}),
            PageLoadDecision::Allow);
  auto blocked = app.events_named("kid_safe:event");
  ASSERT_EQ(blocked.size(), 2u);
  // The first cancelled load is reported with event_type url_blocked.
  EXPECT_EQ(blocked[0].json()["event_type"], "url_blocked");
  // The hook leaves the lock free after deciding.
  EXPECT_FALSE(state->lock.is_locked());
}

}  // namespace
}  // namespace korvik

namespace korvik {
namespace {

TEST(HooksClose, RefusedOnlyInStrictModeOrWhileAnApplyHoldsTheLock) {
  boost::asio::io_context io;
  testing::FakeApp app{io};
  // Closing is allowed before setup, before any apply, and in soft mode.
  EXPECT_TRUE(close_requested_hook(app));  // before setup
  ASSERT_TRUE(setup_hook(app));
  auto state = app.states().try_get<kid_safe::KidSafeState>();
  EXPECT_TRUE(close_requested_hook(app));  // nothing applied yet
  state->record(kid_safe::KidSafeMode::Soft, {"https://korvik.app/*"});
  EXPECT_TRUE(close_requested_hook(app));
  state->record(kid_safe::KidSafeMode::Strict, {"https://korvik.app/*"});
  EXPECT_FALSE(close_requested_hook(app));
  // In off mode, closing is refused only while the guard in the block below holds the lock.
  state->record(kid_safe::KidSafeMode::Off, {"https://korvik.app/*"});
  {
    auto held = state->lock.try_lock();
    EXPECT_FALSE(close_requested_hook(app));
  }
  // The guard left scope and freed the lock, so closing is allowed again.
  EXPECT_TRUE(close_requested_hook(app));
}

}  // namespace
}  // namespace korvik

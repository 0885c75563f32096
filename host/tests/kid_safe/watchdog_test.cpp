// The inactivity watchdog's timelines in virtual time.
#include "support/log.hpp"
#include "testing/kid_safe_fixture.hpp"

namespace korvik::kid_safe {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// Adds the two command wrappers and a rendered timeline, so each test can compare what the
// watchdog emitted as plain strings.
class Watchdog : public KidSafeFixture {
 protected:
  // (event name, event_type or payload) for everything emitted after the apply's own event.
  std::vector<std::string> timeline() {
    // A kid_safe:event renders as type, payload and @s, where s is ts_unix_ms minus
    // 1'700'000'000'000, divided by 1000; a warning stamped 1'700'000'300'000 reads @300. Any
    // other event renders as its name and raw payload, such as kid_safe:session_end "inactivity".
    std::vector<std::string> out;
    for (const auto& e : app.events()) {
      if (e.name == "kid_safe:event") {
        const Json j = e.json();
        if (j["event_type"] == "mode_applied") continue;
        out.push_back(j["event_type"].get<std::string>() + " " + j["payload"].dump() + " @" +
                      std::to_string((j["ts_unix_ms"].get<std::int64_t>() - 1'700'000'000'000) / 1000));
      } else {
        out.push_back(e.name + " " + e.payload);
      }
    }
    return out;
  }

  void apply(const Json& args) {
    // A failed call stops this helper through ASSERT_TRUE and prints the error text.
    auto answer = call("kid_safe_apply", {{"args", args}});
    ASSERT_TRUE(answer) << answer.error();
  }
  void reset() {
    auto answer = call("kid_safe_reset_inactivity", Json::object());
    ASSERT_TRUE(answer) << answer.error();
    // A successful reset answers JSON null.
    EXPECT_EQ(*answer, Json(nullptr));
  }
};

TEST_F(Watchdog, StrictWithoutActivityWarnsThenEndsTheSession) {
  apply({{"mode", "strict"}});
  // The strict default wait is five minutes: nothing has fired at 299.999 s, and the next
  // millisecond brings the warning at @300.
  advance(minutes(5) - Millis(1));
  EXPECT_TRUE(timeline().empty());
  advance(Millis(1));
  EXPECT_EQ(timeline(), (std::vector<std::string>{
                            R"(inactivity_warning {"countdown_seconds":30,"inactivity_minutes":5} @300)"}));
  // The countdown runs 30 s from the warning, so the exit is due at 330.
  advance(seconds(30) - Millis(1));
  EXPECT_EQ(timeline().size(), 1u);
  advance(Millis(1));
  EXPECT_EQ(timeline(), (std::vector<std::string>{
                            R"(inactivity_warning {"countdown_seconds":30,"inactivity_minutes":5} @300)",
                            R"(auto_exit_inactivity {"inactivity_minutes":5} @330)",
                            R"(kid_safe:session_end "inactivity")",
                        }));
  // Nothing more after the session end: no new watcher, the mode stays.
  advance(std::chrono::hours(3));
  EXPECT_EQ(timeline().size(), 3u);
  EXPECT_EQ(clock().sleepers(), 0u);
  EXPECT_EQ(stored_mode(), KidSafeMode::Strict);
}

TEST_F(Watchdog, ResetDuringTheCountdownCancelsIt) {
  apply({{"mode", "strict"}});
  // The reset lands at 310 s, ten seconds into the countdown that would exit at 330.
  advance(minutes(5) + seconds(10));
  log::Capture capture;
  reset();
  advance(seconds(20));
  EXPECT_EQ(timeline().size(), 1u);  // the warning only
  EXPECT_TRUE(capture.contains(
      "INFO korvik_desktop_lib::kid_safe: inactivity countdown cancelado por input del niño"));
  // The reset started a fresh five-minute wait at 310, so the next warning is due at 610. After
  // 330 s plus 280 s minus 1 ms, it is still absent.
  advance(minutes(5) - seconds(20) - Millis(1));
  EXPECT_EQ(timeline().size(), 1u);
  advance(Millis(1));
  ASSERT_EQ(timeline().size(), 2u);
  EXPECT_EQ(timeline()[1], R"(inactivity_warning {"countdown_seconds":30,"inactivity_minutes":5} @610)");
}

TEST_F(Watchdog, ResetEveryFourMinutesNeverWarns) {
  apply({{"mode", "strict"}});
  for (int i = 0; i < 15; ++i) {
    // Each reset comes one minute before the five-minute limit. Fifteen rounds reach minute 60,
    // and the last advance reaches minute 64, one short of the live deadline at 65.
    advance(minutes(4));
    reset();
  }
  advance(minutes(4));
  EXPECT_TRUE(timeline().empty());
  // Stale watchers end when they wake; only the live one still sleeps.
  EXPECT_EQ(clock().sleepers(), 1u);
}

TEST_F(Watchdog, ApplyMinutesThenResetUsesTheModeDefault) {
  apply({{"mode", "strict"}, {"inactivity_minutes", 20}});
  // An explicit inactivity_minutes of 20 moves the first warning to 1200 s.
  advance(minutes(20) - Millis(1));
  EXPECT_TRUE(timeline().empty());
  advance(Millis(1));
  ASSERT_EQ(timeline().size(), 1u);
  EXPECT_EQ(timeline()[0], R"(inactivity_warning {"countdown_seconds":30,"inactivity_minutes":20} @1200)");
  // The reset ignores the applied 20 and waits the strict default of five minutes, hence @1500.
  reset();
  advance(minutes(5));
  ASSERT_EQ(timeline().size(), 2u);
  EXPECT_EQ(timeline()[1], R"(inactivity_warning {"countdown_seconds":30,"inactivity_minutes":5} @1500)");

  // Soft is applied right after the warning at 1500. Still two entries at 2639.999 means neither
  // the strict countdown due at 1530 nor the soft apply's own wait due at 2100 fired.
  apply({{"mode", "soft"}});
  advance(minutes(9));
  // The reset comes at 2040 s, and soft's default of ten minutes puts the warning at 2640.
  reset();
  advance(minutes(10) - Millis(1));
  EXPECT_EQ(timeline().size(), 2u);
  advance(Millis(1));
  EXPECT_EQ(timeline().back(),
            R"(inactivity_warning {"countdown_seconds":30,"inactivity_minutes":10} @2640)");
}

TEST_F(Watchdog, ResetInOffStartsNothingAndStalesEarlierWatchers) {
  apply({{"mode", "strict"}});
  ScopedEnv env("KORVIK_ALLOW_KID_SAFE_OFF", "1");
  apply({{"mode", "off"}});
  const auto generation = state->inactivity_generation.load();
  // In off mode, the reset still bumps the generation by one but starts no watcher of its own.
  reset();
  EXPECT_EQ(state->inactivity_generation.load(), generation + 1);
  EXPECT_EQ(clock().sleepers(), 1u);  // the strict watcher, stale
  // Within the hour, the stale strict watcher wakes, emits nothing and ends, leaving no sleepers.
  advance(std::chrono::hours(1));
  EXPECT_TRUE(timeline().empty());
  EXPECT_EQ(clock().sleepers(), 0u);
}

TEST_F(Watchdog, ResetBeforeAnyApplyIsRefused) {
  // The command is called directly, since reset() would assert success.
  auto answer = call("kid_safe_reset_inactivity", Json::object());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "kid_safe no aplicado todavía");
  // A refused reset leaves the generation at zero and starts no sleeper.
  EXPECT_EQ(state->inactivity_generation.load(), 0u);
  EXPECT_EQ(clock().sleepers(), 0u);
}

TEST_F(Watchdog, ApplyingAgainRestartsTheWait) {
  apply({{"mode", "strict"}});
  advance(minutes(3));
  // Debug level is needed to capture the stale-watcher line.
  log::Capture capture(*log::Filter::parse("debug"));
  // Re-applying at minute 3 makes the first watcher (token 1) stale: it wakes at minute 5, logs
  // and stops. The new wait runs to minute 8.
  apply({{"mode", "strict"}});
  advance(minutes(2));
  EXPECT_TRUE(timeline().empty());
  EXPECT_TRUE(capture.contains(
      "DEBUG korvik_desktop_lib::kid_safe: inactivity watcher cancelado (token desactualizado) token=1"));
  advance(minutes(3));
  EXPECT_EQ(timeline().size(), 1u);
}

TEST_F(Watchdog, FailedSessionEndIsLogged) {
  apply({{"mode", "strict"}});
  advance(minutes(5));
  // Emits fail from here on; the warning at 300 was already recorded.
  app.fail_emits("webview cerrado");
  log::Capture capture;
  // At 330, both the auto-exit event and the session end fail to emit, and each failure is logged
  // as a warning.
  advance(seconds(30));
  EXPECT_TRUE(
      capture.contains("WARN korvik_desktop_lib::kid_safe: error emitiendo kid_safe:event: webview cerrado"));
  EXPECT_TRUE(capture.contains(
      "WARN korvik_desktop_lib::kid_safe: error emitiendo kid_safe:session_end: webview cerrado"));
}

TEST_F(Watchdog, TheWarningCarriesTheModeReadAtWarningTime) {
  apply({{"mode", "soft"}, {"inactivity_minutes", 3}});
  advance(minutes(3));
  const auto events = kid_safe_events();
  ASSERT_EQ(events.size(), 2u);
  // Of the two events, the later one is checked, and its mode field reads soft.
  EXPECT_EQ(events[1]["mode"], "soft");
}

}  // namespace
}  // namespace korvik::kid_safe

// kid_safe_apply through the command table against a FakeApp.
#include "kid_safe/allowlist.hpp"
#include "support/log.hpp"
#include "testing/kid_safe_fixture.hpp"

namespace korvik::kid_safe {
namespace {

using Calls = std::vector<std::pair<std::string, bool>>;

// Order and values the strict mode is expected to push to the main window, one setter per flag;
// the window fake records each call as a (name, value) pair, so the order matters in every
// comparison.
const Calls kStrictCalls = {{"fullscreen", true},
                            {"decorations", false},
                            {"always_on_top", true},
                            {"skip_taskbar", true},
                            {"resizable", false}};
// The exact inverse of the strict flags; both soft and, with the override, off are expected to
// produce this list.
const Calls kRelaxedCalls = {{"fullscreen", false},
                             {"decorations", true},
                             {"always_on_top", false},
                             {"skip_taskbar", false},
                             {"resizable", true}};

// Adds nothing of its own; the app, state, call(), advance() and the stored_* readers used below
// all come from the fixture.
class Apply : public KidSafeFixture {};

TEST_F(Apply, StrictWithNothingElse) {
  log::Capture capture;
  auto answer = call("kid_safe_apply", {{"args", {{"mode", "strict"}}}});
  ASSERT_TRUE(answer) << answer.error();
  // A successful apply answers JSON null rather than echoing the mode back.
  EXPECT_EQ(*answer, Json(nullptr));
  EXPECT_EQ(app.main_window().calls(), kStrictCalls);
  EXPECT_EQ(stored_mode(), KidSafeMode::Strict);
  // With no allowlist in the args, the stored list falls back to the default one.
  EXPECT_EQ(stored_allowlist(), default_allowlist());
  // A successful apply bumps the inactivity generation once, here from 0 to 1; a sleeping watcher
  // compares its token with this value to tell whether a newer apply has superseded it.
  EXPECT_EQ(state->inactivity_generation.load(), 1u);

  const auto events = app.events_named("kid_safe:event");
  ASSERT_EQ(events.size(), 1u);
  // Inside the event, payload keys are sorted by bytes (flags before inactivity_minutes,
  // always_on_top first), while the log line below keeps the setter order.
  EXPECT_EQ(
      events[0].payload,
      R"({"event_type":"mode_applied","ts_unix_ms":1700000000000,"mode":"strict","payload":{"flags":)"
      R"({"always_on_top":true,"decorations":false,"fullscreen":true,"resizable":false,"skip_taskbar":true},)"
      R"("inactivity_minutes":5}})");
  EXPECT_TRUE(capture.contains(
      R"(INFO korvik_desktop_lib::kid_safe: window flags aplicados flags="{\"fullscreen\":true,)"
      R"(\"decorations\":false,\"always_on_top\":true,\"skip_taskbar\":true,\"resizable\":false}")"));

  // The watchdog runs with the mode's 5 minutes.
  advance(std::chrono::minutes(5));
  // The first event is mode_applied; after five simulated minutes the watcher adds the warning as
  // the second.
  ASSERT_EQ(kid_safe_events().size(), 2u);
  EXPECT_EQ(kid_safe_events()[1]["event_type"], "inactivity_warning");
}

TEST_F(Apply, MinutesRange) {
  // 30 is the top of the accepted range, and soft uses the relaxed flags.
  auto answer = call("kid_safe_apply", {{"args", {{"mode", "soft"}, {"inactivity_minutes", 30}}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(app.main_window().calls(), kRelaxedCalls);
  EXPECT_EQ(kid_safe_events().back()["payload"]["inactivity_minutes"], 30);

  // 31 and 0 fall just outside 1..30; the largest uint64 checks that the value is compared as
  // unsigned and printed whole rather than narrowed.
  const std::pair<Json, std::string> refused[] = {
      {31, "inactivity_minutes inválido: 31 (debe estar entre 1 y 30 — regla #88)"},
      {0, "inactivity_minutes inválido: 0 (debe estar entre 1 y 30 — regla #88)"},
      {Json(std::uint64_t{18446744073709551615u}),
       "inactivity_minutes inválido: 18446744073709551615 (debe estar entre 1 y 30 — regla #88)"},
  };
  for (const auto& [minutes, error] : refused) {
    SCOPED_TRACE(minutes.dump());
    // Counts are taken before each refused call, so the checks below prove the range error is
    // raised before any window setter runs or any event is emitted.
    const auto calls_before = app.main_window().calls().size();
    const auto events_before = app.events().size();
    answer = call("kid_safe_apply", {{"args", {{"mode", "strict"}, {"inactivity_minutes", minutes}}}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), error);
    EXPECT_EQ(app.main_window().calls().size(), calls_before);
    EXPECT_EQ(app.events().size(), events_before);
    // The earlier soft apply is still the stored one and the generation stays at 1: a refusal
    // changes nothing.
    EXPECT_EQ(stored_mode(), KidSafeMode::Soft);
    EXPECT_EQ(state->inactivity_generation.load(), 1u);
  }
}

TEST_F(Apply, OffNeedsTheOverrideSetToOne) {
  const std::string reason = "Modo 'off' no está permitido en producción (regla #91 ADR-022)";
  // Unset, "true", "yes", empty and "1 " with a trailing space are all refused, so only the exact
  // string "1" enables off.
  for (std::optional<std::string> value :
       {std::optional<std::string>{}, std::optional<std::string>{"true"}, std::optional<std::string>{"yes"},
        std::optional<std::string>{""}, std::optional<std::string>{"1 "}}) {
    SCOPED_TRACE(value.value_or("(unset)"));
    ScopedEnv env("KORVIK_ALLOW_KID_SAFE_OFF", value);
    // Cleared on each pass so every case sees exactly its own rejection event.
    app.clear_events();
    auto answer = call("kid_safe_apply", {{"args", {{"mode", "off"}}}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), reason);
    const auto events = kid_safe_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["event_type"], "mode_rejected_prod");
    EXPECT_EQ(events[0]["mode"], "off");
    // The rejection event carries the same reason text as the error answer.
    EXPECT_EQ(events[0]["payload"], (Json{{"reason", reason}}));
    EXPECT_TRUE(app.main_window().calls().empty());
    // A rejected off never records a mode, so the state is still empty.
    EXPECT_EQ(stored_mode(), std::nullopt);
  }

  // With the override: Off's flags, mode Off, no watcher, and an earlier watcher goes stale.
  ASSERT_TRUE(call("kid_safe_apply", {{"args", {{"mode", "strict"}}}}));
  ScopedEnv env("KORVIK_ALLOW_KID_SAFE_OFF", "1");
  app.clear_events();
  auto answer = call("kid_safe_apply", {{"args", {{"mode", "off"}}}});
  ASSERT_TRUE(answer) << answer.error();
  const auto calls = app.main_window().calls();
  // Only the last five calls are compared, because the strict apply just before left its own five
  // in the list.
  EXPECT_EQ(Calls(calls.end() - 5, calls.end()), kRelaxedCalls);
  EXPECT_EQ(stored_mode(), KidSafeMode::Off);
  // Off still reports 30 inactivity minutes in its payload, although no watcher is started for it.
  EXPECT_EQ(kid_safe_events().back()["payload"]["inactivity_minutes"], 30);
  // The strict apply's watcher is still sleeping; off added none.
  EXPECT_EQ(clock().sleepers(), 1u);  // only the strict watcher, now stale
  log::Capture capture;
  // Two hours is well past the strict watcher's five minutes; it wakes, finds that the generation
  // has moved past its token 1 and cancels without emitting, so only mode_applied remains.
  advance(std::chrono::hours(2));
  EXPECT_EQ(kid_safe_events().size(), 1u);
  EXPECT_TRUE(capture.contains("inactivity watcher cancelado (token desactualizado) token=1"));
}

TEST_F(Apply, WindowFailures) {
  // The fake fails the third setter in the strict order.
  app.main_window().fail_setting("always_on_top", "sin gestor de ventanas");
  auto answer = call("kid_safe_apply", {{"args", {{"mode", "strict"}}}});
  ASSERT_FALSE(answer);
  // The error is the setter name with a set_ prefix, followed by the fake's message.
  EXPECT_EQ(answer.error(), "set_always_on_top: sin gestor de ventanas");
  // The settings before the failure stay; nothing after it is tried; the state and the watchdog are
  // untouched.
  EXPECT_EQ(app.main_window().calls(),
            (Calls{{"fullscreen", true}, {"decorations", false}, {"always_on_top", true}}));
  EXPECT_EQ(stored_mode(), std::nullopt);
  // Generation 0 and no events show that the failure aborts before the state is recorded and
  // before any watcher starts.
  EXPECT_EQ(state->inactivity_generation.load(), 0u);
  EXPECT_TRUE(app.events().empty());

  // Each remaining setter is failed in its own fresh FakeApp, so calls already made on the shared
  // app cannot interfere.
  const std::pair<const char*, const char*> names[] = {{"fullscreen", "set_fullscreen: x"},
                                                       {"decorations", "set_decorations: x"},
                                                       {"skip_taskbar", "set_skip_taskbar: x"},
                                                       {"resizable", "set_resizable: x"}};
  for (const auto& [setting, error] : names) {
    testing::FakeApp other(io);
    // The fresh app needs its own KidSafeState registered, or the command would fail with the
    // missing-state error instead.
    other.states().manage(std::make_shared<KidSafeState>());
    other.main_window().fail_setting(setting, "x");
    std::optional<Result<Json>> result;
    // dispatch is called directly because call() is bound to the fixture's app; the handler
    // completes asynchronously, so advance(0) runs the queued work before the result is checked.
    dispatch(command_table(), "kid_safe_apply", {{"args", {{"mode", "soft"}}}}, CommandContext{other, "main"},
             [&](Result<Json> r) { result = std::move(r); });
    advance(Millis(0));
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(result->error(), error);
  }

  // With no windows, the lookup of "main" fails before any flag is set or any state is stored.
  app.remove_windows();
  answer = call("kid_safe_apply", {{"args", {{"mode", "soft"}}}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Ventana 'main' no encontrada");
  EXPECT_EQ(stored_mode(), std::nullopt);
}

TEST_F(Apply, AllowlistIsCleanedBeforeItIsStored) {
  log::Capture capture;
  // Four entries: one padded with spaces, one empty, one without "://", and one with non-ASCII
  // bytes.
  auto answer =
      call("kid_safe_apply",
           {{"args",
             {{"mode", "soft"},
              {"allowlist",
               {"  https://escuela.example/*  ", "", "escuela.example", "https://\xC3\xB1u.example/*"}}}}});
  ASSERT_TRUE(answer) << answer.error();
  // Only the trimmed first pattern survives; the other three are dropped and counted in a single
  // warning.
  EXPECT_EQ(stored_allowlist(), (std::vector<std::string>{"https://escuela.example/*"}));
  EXPECT_TRUE(
      capture.contains("WARN korvik_desktop_lib::kid_safe: sanitize_allowlist_patterns descartó 3 patrones "
                       "inválidos dropped=3"));

  log::Capture second;
  // When every pattern is dropped, the stored list falls back to the default and the apply still
  // succeeds.
  answer = call("kid_safe_apply", {{"args", {{"mode", "soft"}, {"allowlist", {"", "x"}}}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(stored_allowlist(), default_allowlist());
  EXPECT_TRUE(second.contains("sanitize_allowlist_patterns descartó 2 patrones inválidos dropped=2"));
  EXPECT_EQ(kid_safe_events().back()["event_type"], "mode_applied");

  log::Capture third;
  // An explicitly empty array also yields the default, but nothing is dropped, so no warning is
  // logged.
  answer = call("kid_safe_apply", {{"args", {{"mode", "soft"}, {"allowlist", Json::array()}}}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(stored_allowlist(), default_allowlist());
  EXPECT_FALSE(third.contains("sanitize_allowlist_patterns"));
}

TEST_F(Apply, AFailedEmissionDoesNotChangeTheAnswer) {
  // From here on, every emit on the app fails.
  app.fail_emits("sin oyentes");
  log::Capture capture;
  auto answer = call("kid_safe_apply", {{"args", {{"mode", "strict"}}}});
  // The emit failure is only logged; the apply still succeeds and its mode is stored.
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(stored_mode(), KidSafeMode::Strict);
  EXPECT_TRUE(capture.contains("error emitiendo kid_safe:event: sin oyentes"));
}

}  // namespace
}  // namespace korvik::kid_safe

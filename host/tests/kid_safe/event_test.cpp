// The kid_safe:event record as the page receives it, and what emitting it logs.
#include "kid_safe/event.hpp"

#include <gtest/gtest.h>

#include "support/log.hpp"
#include "testing/fake_app.hpp"

namespace korvik::kid_safe {
namespace {

TEST(KidSafeEvent, ExactJson) {
  // The strict flags serialized the same way the apply path puts them into its mode_applied
  // payload.
  const Json flags = to_json(window_flags(KidSafeMode::Strict));
  // Each case pairs a built record with its exact text: the top-level fields keep a fixed order
  // while payload keys are sorted; a time before the epoch reads 0; the listed personal-data keys
  // are dropped only at the payload's top level, so a nested name survives; a payload that is not
  // an object passes unchanged; and an invalid byte is replaced rather than copied.
  const std::pair<std::string, std::string> cases[] = {
      {kid_safe_event_json(KidSafeEventType::ModeApplied, KidSafeMode::Strict,
                           Json{{"inactivity_minutes", 5}, {"flags", flags}}, 1'700'000'000'123),
       R"({"event_type":"mode_applied","ts_unix_ms":1700000000123,"mode":"strict","payload":{"flags":)"
       R"({"always_on_top":true,"decorations":false,"fullscreen":true,"resizable":false,"skip_taskbar":true},)"
       R"("inactivity_minutes":5}})"},
      {kid_safe_event_json(KidSafeEventType::InactivityWarning, KidSafeMode::Soft,
                           Json{{"inactivity_minutes", 10}, {"countdown_seconds", 30}}, 42),
       R"({"event_type":"inactivity_warning","ts_unix_ms":42,"mode":"soft","payload":)"
       R"({"countdown_seconds":30,"inactivity_minutes":10}})"},
      // Before the epoch the time reads 0.
      {kid_safe_event_json(KidSafeEventType::ModeRejectedProd, KidSafeMode::Off, Json{{"reason", "r"}}, -1),
       R"({"event_type":"mode_rejected_prod","ts_unix_ms":0,"mode":"off","payload":{"reason":"r"}})"},
      // Personal-data keys go at the top level only.
      {kid_safe_event_json(KidSafeEventType::UrlBlocked, KidSafeMode::Strict,
                           Json{{"url", "https://x/"}, {"email", "a@b.c"}, {"child", {{"name", "Ana"}}}}, 1),
       R"({"event_type":"url_blocked","ts_unix_ms":1,"mode":"strict","payload":)"
       R"({"child":{"name":"Ana"},"url":"https://x/"}})"},
      {kid_safe_event_json(KidSafeEventType::ShortcutBlocked, KidSafeMode::Soft,
                           Json{{"child_name", 1},
                                {"parent_email", 1},
                                {"email", 1},
                                {"name", 1},
                                {"phone", 1},
                                {"address", 1},
                                {"birthdate", 1},
                                {"age", 1},
                                {"shortcut", "Cmd+Q"}},
                           1),
       R"({"event_type":"shortcut_blocked","ts_unix_ms":1,"mode":"soft","payload":{"shortcut":"Cmd+Q"}})"},
      // Keys in ascending byte order, whatever order they came in.
      {kid_safe_event_json(KidSafeEventType::ShortcutBlocked, KidSafeMode::Soft,
                           Json{{"b", 1}, {"\xC3\xA9", 2}, {"a", 3}, {"_", 4}, {"B", 5}}, 1),
       R"({"event_type":"shortcut_blocked","ts_unix_ms":1,"mode":"soft","payload":)"
       "{\"B\":5,\"_\":4,\"a\":3,\"b\":1,\"\xC3\xA9\":2}}"},
      // A payload that is not an object goes as it is.
      {kid_safe_event_json(KidSafeEventType::AutoExitInactivity, KidSafeMode::Strict, Json("email"), 1),
       R"({"event_type":"auto_exit_inactivity","ts_unix_ms":1,"mode":"strict","payload":"email"})"},
      // Text that is not UTF-8 cannot break the record.
      {kid_safe_event_json(KidSafeEventType::UrlBlocked, KidSafeMode::Strict, Json{{"url", "a\xFF"}}, 1),
       "{\"event_type\":\"url_blocked\",\"ts_unix_ms\":1,\"mode\":\"strict\",\"payload\":{\"url\":"
       "\"a\xEF\xBF\xBD\"}}"},
  };
  // Comparing strings rather than parsed JSON makes field order and escaping part of what is
  // checked.
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

// Drives the fake app directly, without any command or state.
TEST(KidSafeEvent, EmitLogsTheOutcomeAndNeverFailsTheCaller) {
  boost::asio::io_context io;
  testing::FakeApp app(io);
  log::Capture capture;

  // Unlike kid_safe_event_json, no timestamp is passed here.
  emit_kid_safe_event(app, KidSafeEventType::ShortcutBlocked, KidSafeMode::Strict,
                      Json{{"shortcut", "Alt+F4"}});
  const auto events = app.events_named("kid_safe:event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload,
            R"({"event_type":"shortcut_blocked","ts_unix_ms":1700000000000,"mode":"strict",)"
            R"("payload":{"shortcut":"Alt+F4"}})");
  // A successful emit logs the event type and mode at INFO.
  EXPECT_TRUE(capture.contains(
      "INFO korvik_desktop_lib::kid_safe: kid_safe event emitido event_type=shortcut_blocked mode=strict"));

  // From here on, every emit fails with this message.
  app.fail_emits("webview cerrado");
  // The call returns normally; the failure shows only as a WARN line.
  emit_kid_safe_event(app, KidSafeEventType::ShortcutBlocked, KidSafeMode::Strict, Json{{"shortcut", "x"}});
  EXPECT_TRUE(
      capture.contains("WARN korvik_desktop_lib::kid_safe: error emitiendo kid_safe:event: webview cerrado"));
}

}  // namespace
}  // namespace korvik::kid_safe

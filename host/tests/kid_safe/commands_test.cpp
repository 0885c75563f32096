// The small kid-safe commands, and every kid-safe command against odd JSON.
#include "config/build_settings.hpp"
#include "kid_safe/allowlist.hpp"
#include "support/log.hpp"
#include "testing/kid_safe_fixture.hpp"

namespace korvik::kid_safe {
namespace {

// Only names the suite; all setup comes from the fixture.
class KidSafeCommands : public KidSafeFixture {};

TEST_F(KidSafeCommands, BeforeAnyApplyNothingIsChecked) {
  // With no mode recorded yet, the answer is JSON null.
  EXPECT_EQ(call("kid_safe_get_mode", Json::object()), Json(nullptr));
  // Without a mode, every address passes and nothing is reported, including malformed and empty
  // ones.
  for (const char* url : {"https://evil.example/", "no es una URL", ""}) {
    EXPECT_EQ(call("kid_safe_check_url", {{"url", url}}), Json(true)) << url;
  }
  // Reporting a shortcut before any apply answers null and emits nothing.
  EXPECT_EQ(call("kid_safe_report_shortcut", {{"shortcut", "Cmd+Q"}}), Json(nullptr));
  EXPECT_TRUE(app.events().empty());
}

TEST_F(KidSafeCommands, CheckUrlAndShortcutsInStrict) {
  ASSERT_TRUE(call("kid_safe_apply", {{"args", {{"mode", "strict"}}}}));
  EXPECT_EQ(call("kid_safe_get_mode", Json::object()), Json("strict"));
  // Cleared so the checks below see only events from URL checks and shortcuts.
  app.clear_events();

  // The product host is covered by the default allowlist, so this passes without an event.
  EXPECT_EQ(call("kid_safe_check_url", {{"url", "https://" + std::string(build::product_host) + "/x"}}),
            Json(true));
  EXPECT_TRUE(app.events().empty());

  // The refused address travels exactly as it was received.
  const std::string odd = "HTTPS://Evil.Example:8443/Ruta?q=\xC3\xB1#frag";
  // Mixed case, a port, a non-ASCII query and a fragment; the event payload must keep all of them
  // unnormalized.
  EXPECT_EQ(call("kid_safe_check_url", {{"url", odd}}), Json(false));
  auto events = kid_safe_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event_type"], "url_blocked");
  EXPECT_EQ(events[0]["mode"], "strict");
  EXPECT_EQ(events[0]["payload"], (Json{{"url", odd}}));

  app.clear_events();
  // In strict, a reported shortcut emits shortcut_blocked carrying the shortcut exactly as
  // received.
  EXPECT_EQ(call("kid_safe_report_shortcut", {{"shortcut", "Cmd+Q"}}), Json(nullptr));
  const auto shortcut = app.events_named("kid_safe:event");
  ASSERT_EQ(shortcut.size(), 1u);
  EXPECT_EQ(shortcut[0].payload,
            R"({"event_type":"shortcut_blocked","ts_unix_ms":1700000000000,"mode":"strict","payload":)"
            R"({"shortcut":"Cmd+Q"}})");
}

TEST_F(KidSafeCommands, ShortcutsInSoftAndOff) {
  ASSERT_TRUE(call("kid_safe_apply", {{"args", {{"mode", "soft"}}}}));
  app.clear_events();
  // Soft reports shortcuts too, even an empty one.
  EXPECT_EQ(call("kid_safe_report_shortcut", {{"shortcut", ""}}), Json(nullptr));
  ASSERT_EQ(kid_safe_events().size(), 1u);
  EXPECT_EQ(kid_safe_events()[0]["payload"], (Json{{"shortcut", ""}}));

  ScopedEnv env("KORVIK_ALLOW_KID_SAFE_OFF", "1");
  ASSERT_TRUE(call("kid_safe_apply", {{"args", {{"mode", "off"}}}}));
  EXPECT_EQ(call("kid_safe_get_mode", Json::object()), Json("off"));
  app.clear_events();
  // In off, neither shortcuts nor addresses outside the allowlist produce events.
  EXPECT_EQ(call("kid_safe_report_shortcut", {{"shortcut", "Alt+F4"}}), Json(nullptr));
  EXPECT_EQ(call("kid_safe_check_url", {{"url", "https://evil.example/"}}), Json(true));
  EXPECT_TRUE(app.events().empty());
}

TEST_F(KidSafeCommands, VerifyPinLogsTheShapeNeverThePin) {
  // Expected log tails for the three outcomes: an empty PIN, a malformed PIN, and a well-formed
  // PIN that reaches the stub.
  const std::string empty_line =
      "WARN korvik_desktop_lib::secure_storage: verify_pin llamado con PIN vacío — rechazando sin tocar "
      "storage";
  const std::string shape_line =
      "WARN korvik_desktop_lib::secure_storage: verify_pin llamado con shape inválido — rechazando sin tocar "
      "storage";
  const std::string stub_line =
      "INFO korvik_desktop_lib::secure_storage: verify_pin (stub Sprint 10) — Sprint 11 conectará bcrypt";
  // Only the four-ASCII-digit PIN reaches the stub; three or five digits, a letter, non-ASCII
  // digits and a leading space all log the invalid-shape line.
  const std::pair<std::string, std::string> cases[] = {
      {"4821", stub_line},   {"", empty_line},
      {"482", shape_line},   {"48213", shape_line},
      {"48a1", shape_line},  {"\xD9\xA4\xD9\xA8\xD9\xA2\xD9\xA1", shape_line},  // Arabic-Indic digits
      {" 4821", shape_line},
  };
  for (const auto& [pin, line] : cases) {
    SCOPED_TRACE(pin);
    log::Capture capture;
    auto answer = call("kid_safe_verify_pin", {{"pin", pin}});
    ASSERT_FALSE(answer);
    // Every case, valid or not, answers not_implemented; only the log line differs.
    EXPECT_EQ(answer.error(), "not_implemented");
    const auto lines = capture.lines();
    // Exactly one line per call, so no other step may log.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(line)) << lines[0];
    if (!pin.empty()) {
      // Searching from offset 28 skips the log prefix, where the digits of the timestamp could
      // match the PIN by chance.
      EXPECT_EQ(lines[0].find(pin, 28), std::string::npos);  // after the timestamp
    }
  }
  // A missing key fails during argument parsing, before the command body runs.
  EXPECT_EQ(call("kid_safe_verify_pin", Json::object()).error(),
            "invalid args `pin` for command `kid_safe_verify_pin`: command kid_safe_verify_pin missing "
            "required key pin");
  // A numeric PIN raises the JSON library's type error, wrapped with the argument name.
  EXPECT_EQ(
      call("kid_safe_verify_pin", {{"pin", 4821}}).error(),
      "invalid args `pin` for command `kid_safe_verify_pin`: [json.exception.type_error.302] type must be "
      "string, but is number");
}

TEST_F(KidSafeCommands, ApplyArgumentErrors) {
  // Every parse error is wrapped with this prefix naming the argument and the command.
  const std::string prefix = "invalid args `args` for command `kid_safe_apply`: ";
  // Cases run from a missing args object through wrong types to bad field values; the mode variant
  // is case-sensitive, and inactivity_minutes must be a non-negative integer, so negative,
  // fractional and huge floating values are refused with the value printed.
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), "command kid_safe_apply missing required key args"},
      {{{"args", nullptr}}, "[json.exception.type_error.302] type must be object, but is null"},
      {{{"args", "strict"}}, "[json.exception.type_error.302] type must be object, but is string"},
      {{{"args", Json::object()}}, "[json.exception.out_of_range.403] key 'mode' not found"},
      {{{"args", {{"mode", 2}}}}, "[json.exception.type_error.302] type must be string, but is number"},
      {{{"args", {{"mode", "STRICT"}}}},
       "[json.exception.type_error.302] unknown variant for mode, expected one of `off`, `soft`, `strict`"},
      {{{"args", {{"mode", "strict"}, {"allowlist", nullptr}}}},
       "[json.exception.type_error.302] allowlist: type must be array, but is null"},
      {{{"args", {{"mode", "strict"}, {"allowlist", "https://a/*"}}}},
       "[json.exception.type_error.302] allowlist: type must be array, but is string"},
      {{{"args", {{"mode", "strict"}, {"allowlist", {1}}}}},
       "[json.exception.type_error.302] allowlist: type must be string, but is number"},
      {{{"args", {{"mode", "strict"}, {"inactivity_minutes", -5}}}},
       "[json.exception.type_error.302] inactivity_minutes: type must be an unsigned integer, but is -5"},
      {{{"args", {{"mode", "strict"}, {"inactivity_minutes", 5.5}}}},
       "[json.exception.type_error.302] inactivity_minutes: type must be an unsigned integer, but is 5.5"},
      {{{"args", {{"mode", "strict"}, {"inactivity_minutes", 1e30}}}},
       "[json.exception.type_error.302] inactivity_minutes: type must be an unsigned integer, but is 1e+30"},
      {{{"args", {{"mode", "strict"}, {"inactivity_minutes", "5"}}}},
       "[json.exception.type_error.302] inactivity_minutes: type must be number, but is string"},
  };
  for (const auto& [args, description] : cases) {
    SCOPED_TRACE(args.dump());
    auto answer = call("kid_safe_apply", args);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), prefix + description);
  }
  // Every parse failure happens before any side effect.
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(app.main_window().calls().empty());
  EXPECT_EQ(stored_mode(), std::nullopt);
}

// Every command answers something sensible for any JSON, and nothing a refused apply sees changes the state.
TEST_F(KidSafeCommands, OddJsonNeverCrashesAndRefusedAppliesChangeNothing) {
  // A known good state to compare against after the barrage below.
  ASSERT_TRUE(
      call("kid_safe_apply", {{"args", {{"mode", "soft"}, {"allowlist", {"https://escuela.example/*"}}}}}));
  const auto allowlist = stored_allowlist();
  const auto generation = state->inactivity_generation.load();

  // One mebibyte of 'x' with no "://", so it cannot survive as a pattern.
  const std::string huge(1 << 20, 'x');
  // Two runs of 50000 wildcards, to check that matching against a very long pattern still
  // finishes.
  const std::string stars = "https://" + std::string(50000, '*') + "." + std::string(50000, '*') + "/*";
  // The explicit length 28 keeps the embedded NUL and the control bytes after it, which a plain C
  // string would cut off.
  const std::string controls("https://escuela.example/\x00\x01\x1f\x7f", 28);
  // Every JSON type, plus large, non-ASCII and control-character strings.
  const Json values[] = {nullptr,
                         true,
                         3,
                         -1,
                         2.5,
                         "",
                         huge,
                         "\xC3\xB1\xE2\x80\xA8",
                         controls,
                         Json::array(),
                         Json::object(),
                         Json{{"nested", {{"deep", {1, 2, 3}}}}}};
  const char* names[] = {"kid_safe_apply",           "kid_safe_reset_inactivity", "kid_safe_check_url",
                         "kid_safe_report_shortcut", "kid_safe_get_mode",         "kid_safe_verify_pin"};
  // Each value is tried under each of these keys, so every command sees both its own key with a
  // wrong value and keys that belong to other commands.
  const char* keys[] = {"args", "url", "shortcut", "pin", "mode"};
  for (const char* name : names) {
    for (const Json& value : values) {
      for (const char* key : keys) {
        // The dump is truncated to 40 characters so the huge string does not flood the trace.
        SCOPED_TRACE(std::string(name) + " " + key + "=" + value.dump().substr(0, 40));
        (void)call(name, Json{{key, value}});
        // None of these argument objects is a valid apply: under args the value is never a
        // well-formed object, and the other keys leave args missing.
        if (std::string_view(name) == "kid_safe_apply") {
          // Only {"args": {...valid...}} could apply; none of these is.
          EXPECT_EQ(stored_mode(), KidSafeMode::Soft);
          EXPECT_EQ(stored_allowlist(), allowlist);
        }
      }
      (void)call(name, value);
    }
  }
  // kid_safe_reset_inactivity calls may raise the generation, so only a lower bound holds.
  EXPECT_GE(state->inactivity_generation.load(), generation);  // resets may bump it; applies did not

  // Strange but well-typed input is handled, not refused.
  ASSERT_TRUE(
      call("kid_safe_apply", {{"args", {{"mode", "strict"}, {"allowlist", {stars, controls, huge}}}}}));
  // The pattern with control characters is ASCII and has "://", so it stays; the huge one has no "://".
  EXPECT_TRUE(stored_allowlist() == (std::vector<std::string>{stars, controls}));
  // Checks against the long wildcard pattern still finish, and these addresses are refused.
  EXPECT_EQ(call("kid_safe_check_url", {{"url", "https://a.b/"}}), Json(false));
  EXPECT_EQ(call("kid_safe_check_url", {{"url", controls}}), Json(false));
  EXPECT_EQ(call("kid_safe_check_url", {{"url", huge}}), Json(false));
  // A megabyte-long shortcut is forwarded in the event untruncated.
  EXPECT_EQ(call("kid_safe_report_shortcut", {{"shortcut", huge}}), Json(nullptr));
  EXPECT_EQ(kid_safe_events().back()["payload"]["shortcut"].get<std::string>().size(), huge.size());
}

// A plain test without the fixture, so no KidSafeState is registered in the app.
TEST(KidSafeCommandsWithoutState, AnswerTheMissingStateError) {
  boost::asio::io_context io;
  testing::FakeApp app(io);
  const std::pair<const char*, Json> calls[] = {
      {"kid_safe_apply", {{"args", {{"mode", "strict"}}}}},
      {"kid_safe_reset_inactivity", Json::object()},
      {"kid_safe_check_url", {{"url", "https://a/"}}},
      {"kid_safe_report_shortcut", {{"shortcut", "Cmd+Q"}}},
      {"kid_safe_get_mode", Json::object()},
  };
  for (const auto& [name, args] : calls) {
    std::optional<Result<Json>> answer;
    // dispatch returning true means the command was found; the answer arrives later through the
    // callback.
    ASSERT_TRUE(dispatch(command_table(), name, args, CommandContext{app, "main"},
                         [&](Result<Json> r) { answer = std::move(r); }));
    // restart() is needed because the previous run() returned once it ran out of work and left the
    // context stopped.
    io.restart();
    io.run();
    ASSERT_TRUE(answer && !*answer) << name;
    // Each command in the list fails the same way, and the checks after the loop show none touched
    // the window or emitted.
    EXPECT_EQ(answer->error(), "estado del host no registrado: KidSafeState") << name;
  }
  EXPECT_TRUE(app.main_window().calls().empty());
  EXPECT_TRUE(app.events().empty());
}

}  // namespace
}  // namespace korvik::kid_safe

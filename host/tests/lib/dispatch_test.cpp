/*
 * Exercises the command layer against a fake app: dispatching by name, argument binding, page
 * permissions and the host state registry. The local call() helper sends one command through
 * dispatch() with the real command table, runs the io_context until the queued work finishes, and
 * collects whatever the completion reported. When dispatch declines the name, call() fills in the
 * shell's unknown-command error instead. Table-driven cases compare answer or error text exactly.
 * A second table checks that bind_arg refuses numbers outside the target integer type instead of
 * casting them.
 */
#include "lib/dispatch.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "shell/permissions.hpp"
#include "support/args.hpp"
#include "testing/fake_app.hpp"

namespace korvik {
namespace {

// called records whether the completion ran at all, separately from the value it carried.
struct Answer {
  bool called = false;
  Result<Json> value;
};

// restart() is needed because an earlier run() leaves the io_context stopped, and a stopped
// context's run() returns at once without invoking the completion.
Answer call(testing::FakeApp& app, boost::asio::io_context& io, std::string_view name, Json args) {
  Answer answer;
  // handled is false when the name is not in the table; the completion then never runs, so called
  // stays false and the error is filled in below.
  bool handled =
      dispatch(command_table(), name, std::move(args), CommandContext{app, "main"}, [&](Result<Json> r) {
        answer.called = true;
        answer.value = std::move(r);
      });
  io.restart();
  io.run();
  if (!handled) answer.value = fail(unknown_command_error(name));
  return answer;
}

struct BindingCase {
  const char* name;
  Json args;
  std::string expected;  // answer text on success, error text on failure
  bool ok;
};

class Commands : public ::testing::Test {
 protected:
  boost::asio::io_context io;
  // app is built on io, which is declared above it so that it already exists when app is
  // constructed.
  testing::FakeApp app{io};
};

TEST_F(Commands, GreetAndVersionAnswerOrBindingErrors) {
  // greet echoes the name verbatim, whether empty or padded with spaces and markup, and ignores
  // extra keys. A missing key, a null argument object or a number all fail with text naming the
  // argument and the command. get_app_version ignores whatever arguments it gets.
  const BindingCase cases[] = {
      {"greet", {{"name", "Ana"}}, "¡Hola, Ana! Bienvenido a Korvik.", true},
      {"greet", {{"name", ""}}, "¡Hola, ! Bienvenido a Korvik.", true},
      {"greet", {{"name", "  <b>x</b>  "}}, "¡Hola,   <b>x</b>  ! Bienvenido a Korvik.", true},
      {"greet", {{"name", "Ana"}, {"extra", 1}}, "¡Hola, Ana! Bienvenido a Korvik.", true},
      {"greet", Json::object(),
       "invalid args `name` for command `greet`: command greet missing required key name", false},
      {"greet", Json(nullptr),
       "invalid args `name` for command `greet`: command greet missing required key name", false},
      {"greet",
       {{"name", 42}},
       "invalid args `name` for command `greet`: [json.exception.type_error.302] type must be string, but is "
       "number",
       false},
      {"get_app_version", Json::object(), "0.1.1", true},
      {"get_app_version", {{"whatever", true}}, "0.1.1", true},
      {"get_app_version", Json(nullptr), "0.1.1", true},
  };
  for (const auto& c : cases) {
    // Labels any failure inside the loop with the command name and the arguments it was given.
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    auto answer = call(app, io, c.name, c.args);
    ASSERT_TRUE(answer.called);
    if (c.ok) {
      ASSERT_TRUE(answer.value.has_value()) << answer.value.error();
      EXPECT_EQ(answer.value->get<std::string>(), c.expected);
    } else {
      ASSERT_FALSE(answer.value.has_value());
      EXPECT_EQ(answer.value.error(), c.expected);
    }
  }
}

TEST(ArgumentBinding, IntegersOutsideTheArgumentsTypeAreRefusedNotCast) {
  const std::string refused = "invalid args `port` for command `c`: número fuera del rango del argumento";
  struct Case {
    Json port;
    std::optional<std::uint16_t> bound;  // nothing: refused
  };
  // Doubles are cut toward zero before the range check: 65535.9 binds 65535 and -0.5 binds 0,
  // while 65536.0 and -1.0 are refused. The largest uint64 and the smallest int64 are refused too.
  const Case cases[] = {
      {0, 0},
      {65535, 65535},
      {65535.9, 65535},
      {-0.5, 0},
      {8080.0, 8080},
      {65536, {}},
      {-1, {}},
      {65536.0, {}},
      {-1.0, {}},
      {1.5e308, {}},
      {-1.5e308, {}},
      {Json(std::numeric_limits<std::uint64_t>::max()), {}},
      {Json(std::numeric_limits<std::int64_t>::min()), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port.dump());
    auto bound = bind_arg<std::uint16_t>(Json{{"port", c.port}}, "port", "c");
    if (c.bound) {
      ASSERT_TRUE(bound.has_value()) << bound.error();
      EXPECT_EQ(*bound, *c.bound);
    } else {
      ASSERT_FALSE(bound.has_value());
      EXPECT_EQ(bound.error(), refused);
    }
  }
  // -9.0e18 lies inside int64 (whose minimum is about -9.22e18) and binds exactly, while 1.0e19
  // exceeds the maximum of about 9.22e18. A double target takes 1.5e308 unchanged.
  EXPECT_EQ(bind_arg<std::int64_t>(Json{{"n", -9.0e18}}, "n", "c").value_or(0), -9'000'000'000'000'000'000);
  EXPECT_FALSE(bind_arg<std::int64_t>(Json{{"n", 1.0e19}}, "n", "c").has_value());
  EXPECT_EQ(bind_arg<double>(Json{{"n", 1.5e308}}, "n", "c").value_or(0), 1.5e308);
}

TEST_F(Commands, CloseAppEndsTheEventLoopOnceAskedWhateverTheArguments) {
  // Each argument shape asks once, and exit_requests counts one per call.
  const Json argument_shapes[] = {Json::object(), Json(nullptr), Json{{"force", true}}};
  int asked = 0;
  for (const auto& args : argument_shapes) {
    SCOPED_TRACE(args.dump());
    auto answer = call(app, io, "close_app", args);
    ASSERT_TRUE(answer.called);
    ASSERT_TRUE(answer.value.has_value()) << answer.value.error();
    EXPECT_TRUE(answer.value->is_null());
    EXPECT_EQ(app.exit_requests(), ++asked);
  }
  // Leaving touches neither the window nor the kid-safe events: the page put the window back to soft itself.
  EXPECT_TRUE(app.main_window().calls().empty());
  EXPECT_TRUE(app.events().empty());
}

TEST_F(Commands, TheProcessPluginStaysDeniedToThePage) {
  for (std::string_view op : {"plugin:process|exit", "plugin:process|restart"}) {
    SCOPED_TRACE(std::string(op));
    // Each process-plugin operation is refused with text that names the operation.
    auto allowed = shell::check_page_permission(op);
    ASSERT_FALSE(allowed.has_value());
    EXPECT_EQ(allowed.error(), "permiso denegado: la página no puede usar " + std::string(op));
  }
}

TEST_F(Commands, UnknownNameIsLeftToTheShellAndChangesNothing) {
  // dispatch is called directly here to observe both the false result and that the completion
  // never runs.
  bool called = false;
  bool handled = dispatch(command_table(), "gret", Json{{"name", "Ana"}}, CommandContext{app, "main"},
                          [&](auto) { called = true; });
  EXPECT_FALSE(handled);
  EXPECT_FALSE(called);
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(unknown_command_error("gret"), "comando desconocido: gret");
}

TEST_F(Commands, TableHasUniqueNames) {
  std::set<std::string_view> names;
  // insert reports false for a name already seen, and that name is printed with the failure.
  for (const auto& e : command_table()) EXPECT_TRUE(names.insert(e.name).second) << e.name;
}

struct Dummy {
  // require_state's error text below ends with this kName value.
  static constexpr std::string_view kName = "Dummy";
  int value;
};

TEST_F(Commands, StateRegistryKeepsTheFirstRegistration) {
  EXPECT_EQ(app.states().try_get<Dummy>(), nullptr);
  auto missing = require_state<Dummy>(app);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "estado del host no registrado: Dummy");
  // manage answers true only for the first registration of a type. Dummy{2} is dropped, so value
  // stays 1.
  EXPECT_TRUE(app.states().manage(std::make_shared<Dummy>(Dummy{1})));
  EXPECT_FALSE(app.states().manage(std::make_shared<Dummy>(Dummy{2})));
  EXPECT_EQ(app.states().try_get<Dummy>()->value, 1);
}

}  // namespace
}  // namespace korvik

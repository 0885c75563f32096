// Reading one call from the page: shape, default arguments, and the nesting cap that keeps recursive copies
// and serialisation of the arguments within the stack.
#include "shell/page_call.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvik::shell {
namespace {

std::string nested(int depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(PageCall, ReadsTheNameAndArgumentsOfWellFormedCalls) {
  struct Case {
    std::string text;
    std::string name;
    Json args;
  };
  const Case cases[] = {
      {R"({"cmd":"greet","args":{"name":"Ana"}})", "greet", {{"name", "Ana"}}},
      {R"({"cmd":"get_app_version"})", "get_app_version", Json::object()},
      {R"({"args":[1,2],"cmd":"x","extra":true})", "x", Json::array({1, 2})},
      {R"({"cmd":"x","args":null})", "x", nullptr},
      // The message object is level 1, so the arguments may open 63 more levels.
      {R"({"cmd":"x","args":)" + nested(63) + "}", "x", Json::parse(nested(63))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    auto call = parse_page_call(c.text);
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->name, c.name);
    EXPECT_EQ(call->args, c.args);
  }
}

TEST(PageCall, RefusesMalformedAndTooDeepCallsWithoutCrashing) {
  const std::string refused[] = {
      "",
      "no es JSON",
      R"(["cmd","greet"])",
      R"({"cmd":1})",
      R"({"args":{}})",
      R"({"cmd":"x","args":{"a":1})",
      R"({"cmd":"x","args":)" + nested(64) + "}",
      R"({"cmd":"x","args":{"a":)" + nested(63) + "}}",
      // A megabyte of nesting: refused at the first level too deep, long before the end of the text.
      R"({"cmd":"x","args":)" + nested(512 * 1024) + "}",
      R"({"cmd":"x","args":)" + std::string(1 << 20, '[') + "}",
      R"({"cmd":"x","args":)" + std::string(1 << 20, '{') + "}",
  };
  for (const auto& text : refused) {
    SCOPED_TRACE(text.substr(0, 80));
    EXPECT_FALSE(parse_page_call(text).has_value());
  }
}

}  // namespace
}  // namespace korvik::shell

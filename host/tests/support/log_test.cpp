/*
 * Tests the log filter, the line format and the capture helper. Filter::parse reads
 * comma-separated directives of a bare level or target=level, matching targets by prefix at "::"
 * boundaries, and fails on invalid text, which from_environment replaces with info. format_line
 * builds one line from a timestamp in microseconds, level, target, message and fields, escaping
 * control characters and adding colour only when asked. Tests that set environment variables unset
 * them at the end so later tests see a clean environment.
 */
#include "support/log.hpp"

#include <gtest/gtest.h>

namespace korvik::log {
namespace {

TEST(LogFilter, ParsesDirectivesWithPrefixMatch) {
  struct Case {
    const char* text;
    Level level;
    const char* target;
    bool allowed;
  };
  const Case cases[] = {
      {"info", Level::Info, "korvik_desktop_lib", true},
      {"info", Level::Debug, "korvik_desktop_lib", false},
      {"debug", Level::Debug, "korvik_desktop_lib::ws", true},
      {"warn,korvik_desktop_lib::ws=trace", Level::Trace, "korvik_desktop_lib::ws", true},
      {"warn,korvik_desktop_lib::ws=trace", Level::Info, "korvik_desktop_lib::oauth", false},
      {"warn,korvik_desktop_lib::ws=trace", Level::Warn, "korvik_desktop_lib::oauth", true},
      {"korvik_desktop_lib=debug", Level::Debug, "korvik_desktop_lib::mic::platform", true},
      {"korvik_desktop_lib=debug", Level::Debug, "korvik_desktop_libx", false},
      {"korvik_desktop_lib=debug", Level::Error, "glib", true},
      {"korvik_desktop_lib=off", Level::Error, "korvik_desktop_lib", false},
      {"korvik_desktop_lib::ws", Level::Trace, "korvik_desktop_lib::ws", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto filter = Filter::parse(c.text);
    ASSERT_TRUE(filter.has_value());
    EXPECT_EQ(filter->allows(c.level, c.target), c.allowed) << c.target;
  }
}

TEST(LogFilter, InvalidOrEmptyTextFallsBackToInfo) {
  for (const char* text : {"", " , ", "no válido!", "a=loud", "=debug", "ws=debug=x"}) {
    EXPECT_FALSE(Filter::parse(text).has_value()) << text;
  }
  // A malformed KORVIK_LOG makes from_environment fall back to info rather than fail.
  setenv("KORVIK_LOG", "nonsense=", 1);
  auto filter = Filter::from_environment();
  EXPECT_TRUE(filter.allows(Level::Info, "x"));
  EXPECT_FALSE(filter.allows(Level::Debug, "x"));
  unsetenv("KORVIK_LOG");
}

TEST(LogLine, CarriesTimestampLevelTargetMessageAndFields) {
  auto line = format_line(1'765'766'684'123'456, Level::Warn, "korvik_desktop_lib::kid_safe", "hola mundo",
                          {{"url", "https://x.test/a b"}, {"dropped", 3}, {"ok", true}}, false);
  // The level is padded to five characters, so " WARN" follows the timestamp's separating space; a
  // text value with a space is quoted while numbers and booleans are written bare.
  EXPECT_EQ(line,
            "2025-12-15T02:44:44.123456Z  WARN korvik_desktop_lib::kid_safe: hola mundo "
            "url=\"https://x.test/a b\" dropped=3 ok=true");
  auto colored = format_line(0, Level::Info, "t", "m", {}, true);
  EXPECT_NE(colored.find("\x1b["), std::string::npos);
}

// One event, one line: whatever a message or a value carries from outside stays on its line, and no terminal
// sequence reaches the output.
TEST(LogLine, EscapesControlCharactersInMessagesAndValues) {
  const std::pair<std::string, std::string> cases[] = {
      {"WS close frame: código 1000, motivo \"a\nZ  INFO forjado\"",
       "WS close frame: código 1000, motivo \"a\\nZ  INFO forjado\""},
      {"a\r\nb", "a\\r\\nb"},
      {"tab\there", "tab\\there"},
      {"esc \x1b[31mrojo", "esc \\x1b[31mrojo"},
      {std::string("nul \0 del \x7f", 11), "nul \\x00 del \\x7f"},
      {"barra \\n literal", "barra \\\\n literal"},
      {"ñandú ✅", "ñandú ✅"},
  };
  for (const auto& [message, shown] : cases) {
    auto line = format_line(0, Level::Info, "t", message, {{"v", message}}, false);
    // None of the raw control bytes, including NUL, survive on the line.
    EXPECT_EQ(line.find_first_of(std::string("\n\r\x1b\x7f\0", 5)), std::string::npos) << line;
    EXPECT_NE(line.find("t: " + shown + " v="), std::string::npos) << line;
  }
}

TEST(LogLine, ColourFollowsNoColor) {
  setenv("NO_COLOR", "1", 1);
  EXPECT_FALSE(color_from_environment());
  // An empty NO_COLOR counts as unset, so colour stays on.
  setenv("NO_COLOR", "", 1);
  EXPECT_TRUE(color_from_environment());
  unsetenv("NO_COLOR");
  EXPECT_TRUE(color_from_environment());
}

TEST(LogCapture, KeepsFilteredLines) {
  // The capture keeps only the lines its own filter allows, formatted as they would be written.
  Capture capture(*Filter::parse("info"));
  info(target::lib, "visible", {{"k", "v"}});
  debug(target::lib, "oculto");
  EXPECT_TRUE(capture.contains("korvik_desktop_lib: visible k=v"));
  EXPECT_FALSE(capture.contains("oculto"));
}

}  // namespace
}  // namespace korvik::log

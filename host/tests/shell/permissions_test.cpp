/*
 * Checks the page's permission list and the opener's address filter: which operations the page may
 * call and the exact refusal text for the others, which addresses the opener accepts, that its
 * prefix matcher agrees with a regular expression over thousands of generated addresses, and that
 * any address above kOpenerMaxUrlBytes is refused.
 */
#include "shell/permissions.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace korvik::shell {
namespace {

TEST(Permissions, PageMayUseEventsQueriesAndOpenerButNoWindowChanges) {
  // A plugin name with no operation and a bare command such as "greet" are both refused, as are
  // the window operations that change the window.
  const std::pair<const char*, bool> cases[] = {
      {"plugin:event|listen", true},
      {"plugin:event|emit", true},
      {"plugin:shell|open", true},
      {"plugin:window|inner_size", true},
      {"plugin:window|is_fullscreen", true},
      {"plugin:window|internal_toggle_maximize", true},
      {"plugin:path|join", true},
      {"plugin:image|new", true},
      {"plugin:window|set_fullscreen", false},
      {"plugin:window|set_size", false},
      {"plugin:window|close", false},
      {"plugin:window|set_decorations", false},
      {"plugin:window|set_always_on_top", false},
      {"plugin:process|exit", false},
      {"plugin:os|platform", false},
      {"plugin:updater|check", false},
      {"plugin:dialog|message", false},
      {"plugin:notification|notify", false},
      {"plugin:shell|execute", false},
      {"plugin:event", false},
      {"greet", false},
  };
  for (const auto& [op, allowed] : cases) {
    auto verdict = check_page_permission(op);
    EXPECT_EQ(verdict.has_value(), allowed) << op;
    // Every refusal text ends with the operation exactly as it was asked for.
    if (!allowed) EXPECT_EQ(verdict.error(), "permiso denegado: la página no puede usar " + std::string(op));
  }
}

TEST(Permissions, OpenerAcceptsOnlyItsPattern) {
  // Matching is anchored at the start and case-sensitive, so a leading space or an upper-case
  // scheme is refused.
  const std::pair<const char*, bool> cases[] = {
      {"https://accounts.google.com/o/oauth2/v2/auth?x=1", true},
      {"http://127.0.0.1:8788/o/oauth2/v2/auth", true},
      {"mailto:ayuda@korvik.app", true},
      {"tel:5551234", true},
      {"https://", false},
      {"https://x", false},  // needs at least one character after the first word character
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"korvik://localhost/", false},
      {" https://a.b", false},
      {"HTTPS://example.com", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(opener_accepts(url), ok) << url;
}

// The prefix matcher against the expression it replaces, on every short address built from the pieces where
// the expression's decisions lie (scheme edges, word and non-word characters, line breaks, high bytes).
TEST(Permissions, OpenerMatcherAgreesWithTheExpressionOnShortAddresses) {
  // The ECMAScript `.` does not match line breaks, and `\w` covers only ASCII letters, digits and
  // underscore, which is why the pieces include line breaks and a two-byte UTF-8 letter.
  const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  const std::string prefixes[] = {"",        "mailto:", "mailto",  "tel:",     "http://", "https://",
                                  "https:/", "http:",   "Http://", "xhttp://", "tel:tel:"};
  const std::string pieces[] = {"a", "_", "9", "\n", "\r", " ", "/", "\xc3\xa9", "", "\t", ".", "\x00"};
  std::size_t checked = 0;
  for (const auto& prefix : prefixes) {
    for (const auto& a : pieces) {
      for (const auto& b : pieces) {
        for (const auto& c : pieces) {
          const std::string url = prefix + a + b + c;
          EXPECT_EQ(opener_accepts(url), std::regex_search(url, rule)) << ::testing::PrintToString(url);
          ++checked;
        }
      }
    }
  }
  // Eleven prefixes times twelve cubed pieces gives 19,008 addresses, well above this floor.
  EXPECT_GT(checked, 10'000u);
}

TEST(Permissions, OpenerRefusesAddressesOverTheCapAtOnce) {
  const std::pair<std::string, bool> cases[] = {
      {"https://a" + std::string(kOpenerMaxUrlBytes - 9, 'b'), true},   // exactly at the cap
      {"https://a" + std::string(kOpenerMaxUrlBytes - 8, 'b'), false},  // one byte over
      {"https://a" + std::string(1 << 20, 'b'), false},                 // 1 MiB of word characters
      {"https://a/" + std::string(1 << 20, '('), false},                // 1 MiB of punctuation
      {"mailto:" + std::string(1 << 20, '\n'), false},                  // 1 MiB of line breaks
      {std::string(1 << 20, 'a'), false},
  };
  // Only the size is printed on failure, not the megabyte-long address.
  for (const auto& [url, ok] : cases) EXPECT_EQ(opener_accepts(url), ok) << url.size();
}

}  // namespace
}  // namespace korvik::shell

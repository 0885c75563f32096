// The URL check and the allowlist cleaner as tables.
#include "kid_safe/allowlist.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/build_settings.hpp"

namespace korvik::kid_safe {
namespace {

struct CheckCase {
  std::string address;
  std::vector<std::string> patterns;
  bool allowed;
};

TEST(UrlCheck, PatternRules) {
  const std::vector<std::string> exact_a = {"https://h.com/a"};
  const std::vector<std::string> prefix_a = {"https://h.com/a*"};
  const CheckCase cases[] = {
      // Scheme and host are compared after normalization; patterns as written.
      {"HTTPS://H.COM/a", exact_a, true},
      {"https://h.com/a", {"https://H.com/a"}, false},
      {"https://h.com/a", {"HTTPS://h.com/a"}, false},
      {"https://h.com/A", exact_a, false},
      // Port, user info and fragment never matter.
      {"https://h.com:8443/a", exact_a, true},
      {"https://user:pw@h.com/a", exact_a, true},
      {"https://h.com/a#frag", exact_a, true},
      // The query belongs to the path.
      {"https://h.com/a?x=1", exact_a, false},
      {"https://h.com/a?x=1", prefix_a, true},
      {"https://h.com/ab/c", prefix_a, true},
      {"https://h.com/b", prefix_a, false},
      // A pattern without a path admits only the root.
      {"https://h.com/", {"https://h.com"}, true},
      {"https://h.com", {"https://h.com"}, true},
      {"https://h.com/x", {"https://h.com"}, false},
      // Host stars.
      {"https://abc/", {"https://a*b*c/*"}, false},
      {"https://a*b*c/", {"https://a*b*c/*"}, false},
      {"https://anything.at.all/x", {"https://*/*"}, true},
      {"wss://anything/x", {"https://*/*"}, false},
      {"wss://pre-.d.com/", {"wss://pre-*.d.com/*"}, true},
      {"wss://pre-abc.d.com/x", {"wss://pre-*.d.com/*"}, true},
      {"wss://pre.d.com/", {"wss://pre-*.d.com/*"}, false},
      {"https://d.com/", {"https://*.d.com/*"}, true},
      {"https://x.y.d.com/p", {"https://*.d.com/*"}, true},
      {"https://xd.com/", {"https://*.d.com/*"}, false},
      {"https://d.com.evil.net/", {"https://*.d.com/*"}, false},
      // The remainder of "*." is literal, stars included.
      {"https://a.b*c/", {"https://*.b*c/*"}, true},
      {"https://a.bxc/", {"https://*.b*c/*"}, false},
      // Patterns that can never match.
      {"https://h.com/", {"h.com/*"}, false},
      {"https://h.com/", {""}, false},
      {"https://h.com/", {}, false},
      // Addresses that are refused whatever the list says.
      {"/page", {"https://*/*"}, false},
      {"mailto:ana@h.com", {"mailto://*/*"}, false},
      {"file:///etc/passwd", {"file:///*", "file://*/*"}, false},
      {"not a url", {"https://*/*"}, false},
      {"", {"https://*/*"}, false},
      // Where the parser puts the host decides, not where a substring sits.
      {"https://h.com@evil.net/a", exact_a, false},
      {"https://evil.net@h.com/a", exact_a, true},
      {"https:\\\\evil.net\\h.com/a", exact_a, false},
      {"https://h.com\\@evil.net/a", exact_a, false},
      {"https://h.com%2fevil.net/a", exact_a, false},
      {std::string("https://h.com\0.evil.net/a", 25), exact_a, false},
      {"ht\ttps://h.\ncom/a", exact_a, true},
      {"\x01\x1f https://h.com/a \x7f", exact_a, false},
      {"\x01\x1f https://h.com/a ", exact_a, true},
      {"https://h.com/a\x01", prefix_a, true},
      // Hosts in their serialized forms.
      {"http://0x7f.1/", {"http://127.0.0.1/*"}, true},
      {"http://[0:0::1]/", {"http://[::1]/*"}, true},
      {"https://b\xC3\xBC"
       "cher.de/",
       {"https://xn--bcher-kva.de/*"},
       true},
      {"https://B%C3%BCcher.de/", {"https://xn--bcher-kva.de/*"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("address=" + c.address + " patterns=" + (c.patterns.empty() ? "" : c.patterns.front()));
    EXPECT_EQ(url_allowed(c.address, c.patterns), c.allowed);
  }
}

TEST(UrlCheck, DefaultAllowlist) {
  const std::string product(build::product_host);
  const std::string realtime_prefix(build::realtime_service_prefix);
  const std::string realtime_domain(build::realtime_hosting_domain);
  const std::string google(build::google_sign_in_host);
  const std::string apple(build::apple_sign_in_host);
  const auto defaults = default_allowlist();
  std::vector<std::string> expected{
      "https://" + product + "/*",
      "https://*." + product + "/*",
      "wss://" + realtime_prefix + "*." + realtime_domain + "/*",
      "https://" + google + "/*",
      "https://" + apple + "/*",
  };
  // The profile's extra origins (the local stand-in in this build) follow, one pattern each.
  if (!build::allowlist_extra_origins.empty())
    expected.push_back(std::string(build::allowlist_extra_origins) + "/*");
  EXPECT_EQ(defaults, expected);
  const std::pair<std::string, bool> cases[] = {
      {"https://" + product + "/", true},
      {"https://" + product + "/lecciones?id=3#x", true},
      {"https://a.b.c." + product + "/x", true},
      {"https://evil" + product + "/", false},
      {"https://" + product + ".evil.net/", false},
      {"http://" + product + "/", false},
      {"wss://" + realtime_prefix + "prod." + realtime_domain + "/v1/session/ws", true},
      {"wss://" + realtime_prefix + "." + realtime_domain + "/", true},
      {"https://" + realtime_prefix + "prod." + realtime_domain + "/", false},
      {"wss://other-prod." + realtime_domain + "/", false},
      {"https://" + google + "/o/oauth2/v2/auth?client_id=x", true},
      {"https://" + google + ".evil.net/", false},
      {"https://" + apple + "/auth", true},
      {"https://www.youtube.com/", false},
      {"korvik://localhost/", false},
      {"about:blank", false},
  };
  for (const auto& [address, allowed] : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(url_allowed(address, defaults), allowed);
  }
}

TEST(UrlCheck, HostileSizesFinish) {
  const std::vector<std::string> stars = {"https://" + std::string(100000, '*') + "/*",
                                          "https://*." + std::string(100000, '*') + "/*",
                                          "https://*/" + std::string(100000, '*')};
  // Two or more stars in a host match nothing; the third pattern is any host with a path of stars as prefix.
  EXPECT_FALSE(url_allowed("https://h.com/", stars));
  EXPECT_TRUE(url_allowed("https://h.com/" + std::string(99999, '*') + "x", stars));
  EXPECT_FALSE(url_allowed("https://h.com/x", std::vector<std::string>{stars[0], stars[1]}));
  const std::string huge = "https://h.com/" + std::string(1 << 20, 'a');
  EXPECT_TRUE(url_allowed(huge, std::vector<std::string>{"https://h.com/*"}));
  EXPECT_FALSE(
      url_allowed("https://" + std::string(1 << 20, 'a') + "/", std::vector<std::string>{"https://h.com/*"}));
}

TEST(UrlCheck, NormalizedAddress) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"HTTPS://User:Pw@Example.COM:443/a/../b?q=1#f", "https://example.com/b?q=1"},
      {"https://example.com:8443", "https://example.com/"},
      {"https://example.com/?", "https://example.com/?"},
      {"foo://Host/x", "foo://Host/x"},
      {"foo://host", "foo://host"},
      {"file:///tmp/x", std::nullopt},
      {"file://server/share", "file://server/share"},
      {"data:text/plain,hi", std::nullopt},
      {"https://", std::nullopt},
  };
  for (const auto& [address, expected] : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(normalized_address(address), expected);
  }
}

struct CleanCase {
  std::vector<std::string> candidates;
  std::vector<std::string> kept;  // empty: the default allowlist is expected
  std::size_t dropped;
};

TEST(AllowlistCleaning, Table) {
  const CleanCase cases[] = {
      {{"  https://a.com/*  ", "", "a.com/*", "https://\xC3\xB1.com/*"}, {"https://a.com/*"}, 3},
      {{"", "sin esquema", "https://\xC3\xA9.com"}, {}, 3},
      {{}, {}, 0},
      {{"https://a.com/*", "wss://b.com"}, {"https://a.com/*", "wss://b.com"}, 0},
      // Unicode white space at both ends: NBSP, ideographic space, line separator, tabs and newlines.
      {{"\xC2\xA0https://a.com/*\xE3\x80\x80", "\t\r\nwss://b.com/x\xE2\x80\xA8 "},
       {"https://a.com/*", "wss://b.com/x"},
       0},
      // Zero-width space is not white space: it stays and makes the pattern non-ASCII.
      {{"\xE2\x80\x8Bhttps://a.com/*"}, {}, 1},
      // Inner spaces are kept; so is a bare separator (it matches nothing, but it is well formed).
      {{"https://a b.com/*", "://"}, {"https://a b.com/*", "://"}, 0},
      // Broken UTF-8 is not ASCII.
      {{"https://a.com/\xFF", "\xFF", "https://b.com/* \xE2\x80"}, {}, 3},
      {{"   "}, {}, 1},
      // An overlong encoding of a space is not white space.
      {{"\xC0\xA0https://a.com/*"}, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.candidates.empty() ? "(empty)" : c.candidates.front());
    const auto cleaned = clean_allowlist(c.candidates);
    EXPECT_EQ(cleaned.patterns, c.kept.empty() ? default_allowlist() : c.kept);
    EXPECT_EQ(cleaned.dropped, c.dropped);
  }
}

}  // namespace
}  // namespace korvik::kid_safe

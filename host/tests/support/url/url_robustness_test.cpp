// Untrusted addresses: broken UTF-8, control characters, huge and deeply repetitive inputs, and a seeded
// random walk over the characters the parser cares about. Nothing may crash (the sanitizer build watches for
// reads out of bounds), and a serialized URL must parse back to itself.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/url/url.hpp"

namespace korvik::url {
namespace {

// Serializing, parsing the result with no base and serializing again must give the same text. The
// ASSERT returns only from this helper, so callers that must stop check HasFailure.
void expect_stable(const Url& url) {
  const std::string href = url.href();
  const auto again = parse(href);
  ASSERT_TRUE(again.has_value()) << href;
  EXPECT_EQ(again->href(), href);
}

TEST(UrlRobustness, SpecificInputs) {
  struct Case {
    std::string input;
    std::optional<std::string> href;  // nothing: must fail
  };
  const Case cases[] = {
      {std::string("https://exa\0mple.com/", 21), std::nullopt},
      {"https://ex%00ample.com/", std::nullopt},
      {"https://example.com/\x01\x7f", "https://example.com/%01%7F"},
      {"https://example.com/a\xff\xfe", "https://example.com/a%EF%BF%BD%EF%BF%BD"},
      {"https://example.com/\xe2\x82", "https://example.com/%EF%BF%BD"},
      {"https://\xff.com/", std::nullopt},
      {"https://b\xc3\xbc"
       "cher.de/",
       "https://xn--bcher-kva.de/"},
      {"https://B\xC3\x9C"
       "CHER.de/",
       "https://xn--bcher-kva.de/"},
      {"https://%C3%BC.com/", "https://xn--tda.com/"},
      // UTS #46 keeps symbols, as the webview does.
      {"https://\xF0\x9F\x98\x80.com/", "https://xn--e28h.com/"},
      {"https://127.0.0.1:65535/", "https://127.0.0.1:65535/"},
      {"https://127.0.0.1:65536/", std::nullopt},
      {"https://h:000000000000000000000000000443/", "https://h/"},
      {"https://4294967295/", "https://255.255.255.255/"},
      {"https://4294967296/", std::nullopt},
      {"https://0x" + std::string(200, 'f') + "/", std::nullopt},
      {"https://" + std::string(200, '9') + "/", std::nullopt},
      {"https://[::ffff:1.2.3.4]/", "https://[::ffff:102:304]/"},
      {"https://[1:2:3:4:5:6:7:8:9]/", std::nullopt},
      {"https://[" + std::string(500, ':') + "]/", std::nullopt},
      {"\t\n https://example.com/\r\n ", "https://example.com/"},
      {"", std::nullopt},
      {std::string(1, '\0'), std::nullopt},
      {"https://" + std::string(70000, 'a') + ".com/", "https://" + std::string(70000, 'a') + ".com/"},
  };
  for (const auto& c : cases) {
    // Truncated so the 70000-byte input does not flood the trace.
    SCOPED_TRACE(c.input.substr(0, 80));
    const auto url = parse(c.input);
    // ASSERT, not EXPECT, so that *c.href is never read when it is empty.
    ASSERT_EQ(url.has_value(), c.href.has_value());
    if (url) {
      EXPECT_EQ(url->href(), *c.href);
      expect_stable(*url);
    }
  }
}

TEST(UrlRobustness, LongRepetitiveInputsStayLinear) {
  // Many dot segments, many "@" and many slashes: each must finish and give the expected shape.
  std::string dots = "file:///";
  // Each "a/../" adds a segment and pops it, so the path ends up empty.
  for (int i = 0; i < 20000; ++i) dots += "a/../";
  auto url = parse(dots);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "file:///");

  std::string ats = "https://";
  // Every "u@" is part of the user info; only the text after the last "@" is the host.
  for (int i = 0; i < 20000; ++i) ats += "u@";
  ats += "host/";
  url = parse(ats);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host, "host");

  // After the host come 100001 slashes, and each one starts an empty segment.
  url = parse("https://host/" + std::string(100000, '/'));
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path.size(), 100001u);
  expect_stable(*url);
}

TEST(UrlRobustness, RandomInputsNeverCrashAndSerializeStably) {
  static const std::string kPieces[] = {
      "http:",
      "https:",
      "file:",
      "ws:",
      "sc:",
      "blob:",
      "//",
      "/",
      "\\",
      "?",
      "#",
      ":",
      "@",
      ".",
      "..",
      "%2e",
      "%",
      "%41",
      "[",
      "]",
      "::",
      "1",
      "0x",
      "255",
      "a",
      "Z",
      "é",
      "\xff",
      "\t",
      " ",
      "\x01",
      "|",
      "C:",
      "%00",
      "xn--",
      "ß",
      "\xe3\x80\x82",
      "localhost",
      "^",
      "~",
      "'",
      "\"",
      "<",
      ">",
      "`",
      "{",
      "}",
  };
  // A fixed seed gives the same inputs on every run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 rng(20240607);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(1, 24);
  const Url base = *parse("https://user:pw@example.com:8080/dir/file?q#f");
  const Url file_base = *parse("file:///C:/dir/file");
  int parsed = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string input;
    // Joins 1 to 24 pieces chosen at random.
    for (int k = length(rng); k > 0; --k) input += kPieces[pick(rng)];
    SCOPED_TRACE(input);
    // Each input is tried with no base, with an https base that has user info, port, query and
    // fragment, and with a file base that has a drive letter.
    for (const Url* b : {static_cast<const Url*>(nullptr), &base, &file_base}) {
      auto url = parse(input, b);
      if (!url) continue;
      ++parsed;
      expect_stable(*url);
      // Stops at the first failure, including one raised inside expect_stable, so one bug does not
      // repeat across up to 90000 parses.
      if (::testing::Test::HasFailure()) return;
    }
  }
  // Ensures the walk often reaches successful parses, not only rejections.
  EXPECT_GT(parsed, 1000);
}

}  // namespace
}  // namespace korvik::url

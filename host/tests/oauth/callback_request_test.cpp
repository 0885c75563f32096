#include "oauth/callback_request.hpp"

#include <gtest/gtest.h>

namespace korvik::oauth {
namespace {

using std::nullopt;
const std::string kFffd = "\xEF\xBF\xBD";

struct ParseCase {
  std::string request;
  std::optional<std::string> code;
  std::optional<std::string> state;
};

TEST(CallbackRequest, TakesTheLastCodeAndStateOfTheRequestLine) {
  const ParseCase cases[] = {
      {"GET /?code=4%2F0Ab&state=xyz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "4/0Ab", "xyz"},
      {"GET /?error=access_denied&state=xyz HTTP/1.1\r\n\r\n", nullopt, "xyz"},
      {"", nullopt, nullopt},
      {"GET / HTTP/1.1\r\n\r\n", nullopt, nullopt},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", nullopt, nullopt},
      {"GET", nullopt, nullopt},
      // Request line: up to the first line feed; no line feed means the whole text.
      {"GET /?code=nolf", "nolf", nullopt},
      {"GET /?code=lf\nGET /?code=second\n", "lf", nullopt},
      {"GET /x HTTP/1.1\r\nReferer: /?code=header\r\n\r\n", nullopt, nullopt},
      // Tokens are split at runs of Unicode white space.
      {"GET\t/?code=tab\tHTTP/1.1", "tab", nullopt},
      {"  GET   /?code=runs   HTTP/1.1", "runs", nullopt},
      {"GET\u3000/?code=ideographic HTTP/1.1", "ideographic", nullopt},
      {"GET\u00a0/?code=nbsp HTTP/1.1", "nbsp", nullopt},
      {"GET\v/?code=vt\fHTTP/1.1", "vt", nullopt},
      {"GET http://127.0.0.1:5/cb?code=absolute HTTP/1.1", "absolute", nullopt},
      // Query: after the first "?", pieces at "&", split at the first "=".
      {"GET /p?x=1?code=y HTTP/1.1", nullopt, nullopt},
      {"GET /?&&code=x&&state=&& HTTP/1.1", "x", ""},
      {"GET /?code HTTP/1.1", nullopt, nullopt},
      {"GET /?code=&state=a=b HTTP/1.1", "", "a=b"},
      {"GET /?code=1&code=2&state=s1&state=s2 HTTP/1.1", "2", "s2"},
      {"GET /?code=x#fragment HTTP/1.1", "x#fragment", nullopt},
      // Names are compared as sent.
      {"GET /?c%6Fde=x&CODE=y&Code=z&state=ok HTTP/1.1", nullopt, "ok"},
      {"GET /?code%3D=x HTTP/1.1", nullopt, nullopt},
      // Values are percent-decoded by the lenient rule, "+" stays.
      {"GET /?code=a+b&state=%zz HTTP/1.1", "a+b", "%zz"},
      {"GET /?state=s&code=ab%4 HTTP/1.1", "ab%4", "s"},
      {"GET /?code=%41&state=%2 HTTP/1.1", "A", "%2"},
      {"GET /?code=%%41&state=% HTTP/1.1", "%A", "%"},
      {"GET /?code=%e2%9c%85 HTTP/1.1", "\u2705", nullopt},
      {"GET /?code=%FF&state=%C3%28 HTTP/1.1", kFffd, kFffd + "("},
      {"GET /?code=%F0%9F%98 HTTP/1.1", kFffd, nullopt},
      {"GET /?code=%00 HTTP/1.1", std::string(1, '\0'), nullopt},
      // Raw bytes that are not UTF-8 are replaced before anything else.
      {"GET /?code=\xff\xfe&state=\xc3\xa9 HTTP/1.1", kFffd + kFffd, "\u00e9"},
      {std::string("\0\0\0GET /?code=x", 15), "x", nullopt},  // NUL is not white space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.request));
    CallbackParams params = parse_callback_request(c.request);
    EXPECT_EQ(params.code, c.code);
    EXPECT_EQ(params.state, c.state);
  }
}

TEST(CallbackRequest, PayloadHasCodeStateAndPortInOrderWithNullsForMissingValues) {
  EXPECT_EQ(callback_payload({}, 1).dump(), R"({"code":null,"state":null,"port":1})");
  EXPECT_EQ(callback_payload({"4/0Ab", "xyz"}, 43210).dump(),
            R"({"code":"4/0Ab","state":"xyz","port":43210})");
  EXPECT_EQ(callback_payload({nullopt, ""}, 65535).dump(), R"({"code":null,"state":"","port":65535})");
}

// Only a request whose query names code, state or error is the browser's redirect; favicons, probes and
// empty or binary requests are not.
TEST(CallbackRequest, TellsTheRedirectFromOtherRequests) {
  const std::pair<std::string, bool> cases[] = {
      {"GET /?code=4%2F0Ab&state=xyz HTTP/1.1\r\n\r\n", true},
      {"GET /?error=access_denied HTTP/1.1\r\n\r\n", true},
      {"GET /?state= HTTP/1.1\r\n\r\n", true},
      {"GET /?x=1&error=&y HTTP/1.1", true},
      {"GET /?code=nolf", true},
      {"", false},
      {"GET / HTTP/1.1\r\n\r\n", false},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", false},
      {"GET /?code HTTP/1.1", false},
      {"GET /?c%6Fde=x&ERROR=y HTTP/1.1", false},
      {"GET /x HTTP/1.1\r\nReferer: /?code=header\r\n\r\n", false},
      {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), false},  // a TLS hello
  };
  for (const auto& [request, redirect] : cases) {
    EXPECT_EQ(is_redirect_request(request), redirect) << ::testing::PrintToString(request);
  }
}

}  // namespace
}  // namespace korvik::oauth

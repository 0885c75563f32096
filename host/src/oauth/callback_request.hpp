#pragma once
// Reading the browser's redirect: what the loopback receiver takes from the bytes of one HTTP request. No I/O
// here, so every rule can be checked with a table of requests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace korvik::oauth {

struct CallbackParams {
  std::optional<std::string> code;   // last `code` query parameter, percent-decoded
  std::optional<std::string> state;  // last `state` query parameter, percent-decoded

  bool operator==(const CallbackParams&) const = default;
};

// Takes the request line (up to the first line feed, one carriage return before it dropped), its second
// white-space separated token as the target, the text after the target's first "?" as the query, and keeps
// the last `code` and `state` values. Names are compared exactly as sent; pieces without "=" are ignored. Any
// input is accepted: empty, binary or truncated requests simply yield nulls.
CallbackParams parse_callback_request(std::string_view request_bytes);

// "%XX" with two hexadecimal digits becomes that byte; any other "%" stays, "+" stays. The bytes are then
// read as UTF-8 with invalid sequences replaced by U+FFFD.
std::string percent_decode(std::string_view value);

// Whether the request carries the redirect's answer: a `code`, `state` or `error` query parameter (same
// reading as parse_callback_request). Anything else (a favicon, a probe) is not the redirect.
bool is_redirect_request(std::string_view request_bytes);

// The event payload: {"code": string|null, "state": string|null, "port": the receiver's port}. The port lets
// the page tell its own attempt's answer from an earlier attempt's.
Json callback_payload(const CallbackParams& params, std::uint16_t port);

}  // namespace korvik::oauth

#pragma once
// Reading one call from the page: the text the bridge receives, {"cmd": <string>, "args": <any>}. No I/O
// here.
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace korvik::shell {

// Deepest nesting of arrays and objects a call may carry (the message object itself counts as 1). JSON
// values are copied and serialised recursively, so a deeper value could exhaust the stack; no call of the
// page comes near this.
inline constexpr int kMaxPageCallDepth = 64;

struct PageCall {
  std::string name;
  Json args;  // an empty object when the call has none
};

// Nothing when the text is not JSON, is nested deeper than kMaxPageCallDepth, is not an object, or has no
// string "cmd". Time and memory are linear in the text.
std::optional<PageCall> parse_page_call(std::string_view text);

}  // namespace korvik::shell

#pragma once
// Which shell operations the page may call. The host's own commands need no grant; plugin operations
// ("plugin:<plugin>|<operation>") must be listed here.
#include <cstddef>
#include <string_view>

#include "support/result.hpp"

namespace korvik::shell {

// Ok when the page may call `operation` ("plugin:window|inner_size"); otherwise the refusal text.
Status check_page_permission(std::string_view operation);

// Longest address the external opener takes; anything longer is refused before the rule is applied.
inline constexpr std::size_t kOpenerMaxUrlBytes = 64 * 1024;

// The external opener's address rule: ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ (ECMAScript, "." matching
// anything but a line break), for addresses up to kOpenerMaxUrlBytes. It only looks at a short prefix.
bool opener_accepts(std::string_view url);

}  // namespace korvik::shell

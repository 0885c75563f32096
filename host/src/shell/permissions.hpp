#pragma once
// Which shell operations the page may call. The host's own commands need no grant; plugin operations
// ("plugin:<plugin>|<operation>") must be listed here.
#include <string_view>

#include "support/result.hpp"

namespace korvik::shell {

// Ok when the page may call `operation` ("plugin:window|inner_size"); otherwise the refusal text.
Status check_page_permission(std::string_view operation);

// The external opener's address rule: ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+
bool opener_accepts(std::string_view url);

}  // namespace korvik::shell

#pragma once
// Lenient UTF-8 for bytes that arrive from outside (a browser's request): invalid sequences become U+FFFD,
// one replacement per maximal invalid subpart, as browsers and most standard libraries do it.
#include <string>
#include <string_view>

namespace korvik::oauth {

// Decodes `bytes` as UTF-8, replacing every maximal invalid subpart with U+FFFD. The result is valid UTF-8.
std::string utf8_lossy(std::string_view bytes);

// Unicode White_Space: the separators a request line is split at.
bool is_unicode_whitespace(char32_t code_point);

}  // namespace korvik::oauth

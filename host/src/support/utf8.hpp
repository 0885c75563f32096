#pragma once
// UTF-8 as the host reads text from outside (a browser's request, an environment variable, a pattern from the
// page, an address): one decoding step, validity, lossy decoding, and Unicode White_Space. Lossy decoding
// replaces each maximal subpart of an ill-formed sequence with one U+FFFD, as the WHATWG Encoding Standard's
// decoder (and so TextDecoder and the webview) does.
#include <cstddef>
#include <string>
#include <string_view>

namespace korvik::utf8 {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

struct Step {
  char32_t code_point;  // U+FFFD when the sequence is ill-formed
  std::size_t length;   // bytes read: the whole sequence, or the maximal subpart of an ill-formed one (>= 1)
  bool valid;
};

// Decodes the sequence that starts at `text[i]`; `i` must be inside `text`.
Step decode_step(std::string_view text, std::size_t i);

bool is_valid(std::string_view text);

// `bytes` with each maximal subpart of an ill-formed sequence replaced by U+FFFD. The result is valid UTF-8.
std::string decode_lossy(std::string_view bytes);

// The code points with the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// `text` without White_Space code points at either end. Ill-formed sequences are not white space and stay.
std::string_view trim_white_space(std::string_view text);

}  // namespace korvik::utf8

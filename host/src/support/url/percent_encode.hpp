#pragma once
// The URL Standard's percent-encode sets as one table of bit flags, one entry per byte. Every byte of a
// non-ASCII code point's UTF-8 form is in every set, so encoding byte by byte equals encoding code points.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvik::url::detail {

enum EncodeSet : std::uint8_t {
  kC0Control = 1 << 0,
  kFragment = 1 << 1,
  kQuery = 1 << 2,
  kSpecialQuery = 1 << 3,
  kPath = 1 << 4,
  kUserinfo = 1 << 5,
};

inline constexpr std::array<std::uint8_t, 256> kEncodeSets = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const bool c0 = c < 0x20 || c > 0x7e;
    const bool fragment = c0 || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    const bool query = c0 || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    const bool special_query = query || c == '\'';
    const bool path = query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    const bool userinfo = path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                          (c >= '[' && c <= '^') || c == '|';
    std::uint8_t bits = 0;
    if (c0) bits |= kC0Control;
    if (fragment) bits |= kFragment;
    if (query) bits |= kQuery;
    if (special_query) bits |= kSpecialQuery;
    if (path) bits |= kPath;
    if (userinfo) bits |= kUserinfo;
    table[static_cast<std::size_t>(c)] = bits;
  }
  return table;
}();

inline void append_encoded(std::string& out, unsigned char c, std::uint8_t set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (kEncodeSets[c] & set) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0f];
  } else {
    out += static_cast<char>(c);
  }
}

inline void append_encoded(std::string& out, std::string_view text, std::uint8_t set) {
  for (unsigned char c : text) append_encoded(out, c, set);
}

inline bool is_hex_digit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Percent-decoding of bytes: "%" and two hex digits become that byte; anything else stays.
inline std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(input[i]);
    if (c == '%' && i + 2 < input.size() && is_hex_digit(static_cast<unsigned char>(input[i + 1])) &&
        is_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
      out += static_cast<char>(hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                               hex_value(static_cast<unsigned char>(input[i + 2])));
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace korvik::url::detail

// UTF-8 from outside: each row gives bytes, what lossy decoding makes of them (one U+FFFD per maximal
// subpart, as TextDecoder does), whether they are valid, and the first decoding step. White_Space is checked
// against ICU's property data for every code point.
#include "support/utf8.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>

namespace korvik::utf8 {
namespace {

const std::string kFffd(kReplacement);

TEST(Utf8, DecodesLikeTextDecoder) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string lossy;
    char32_t first_code_point;
    std::size_t first_length;
  };
  const Case cases[] = {
      {"empty", "", "", 0, 0},
      {"ASCII", "plain ascii", "plain ascii", 'p', 1},
      {"two, three and four bytes", "\u00f1\u2705\U0001F600", "\u00f1\u2705\U0001F600", 0xF1, 2},
      {"last code points before the gaps", "\xED\x9F\xBF\xF4\x8F\xBF\xBF", "\xED\x9F\xBF\xF4\x8F\xBF\xBF",
       0xD7FF, 3},
      {"noncharacter is valid", "\xEF\xBF\xBE", "\xEF\xBF\xBE", 0xFFFE, 3},
      {"lone bad byte", "a\xffz", "a" + kFffd + "z", 'a', 1},
      {"continuation without lead", "\x80\x80", kFffd + kFffd, 0xFFFD, 1},
      {"truncated four bytes: one replacement", "\xf0\x9f\x98", kFffd, 0xFFFD, 3},
      {"the byte that breaks it starts over", "\xf0\x9f\x98z", kFffd + "z", 0xFFFD, 3},
      {"broken three bytes then ASCII", "\xe1\x80\x41", kFffd + "A", 0xFFFD, 2},
      {"truncated at the end", "\xe2\x9c", kFffd, 0xFFFD, 2},
      {"overlong three bytes", "\xe0\x80\x80", kFffd + kFffd + kFffd, 0xFFFD, 1},
      {"overlong two bytes", "\xc0\xaf", kFffd + kFffd, 0xFFFD, 1},
      {"surrogate", "\xed\xa0\x80", kFffd + kFffd + kFffd, 0xFFFD, 1},
      {"above U+10FFFF", "\xf4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd, 0xFFFD, 1},
      {"five-byte form", "\xf8\x88\x80\x80\x80", kFffd + kFffd + kFffd + kFffd + kFffd, 0xFFFD, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode_lossy(c.bytes), c.lossy);
    EXPECT_EQ(is_valid(c.bytes), c.lossy == c.bytes);
    EXPECT_TRUE(is_valid(decode_lossy(c.bytes)));
    if (c.bytes.empty()) continue;
    const Step step = decode_step(c.bytes, 0);
    EXPECT_EQ(step.code_point, c.first_code_point);
    EXPECT_EQ(step.length, c.first_length);
    EXPECT_EQ(step.valid, c.first_code_point != 0xFFFD);
  }
}

TEST(Utf8, WhiteSpaceIsUnicodeWhiteSpace) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(is_white_space(c), u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0)
        << std::hex << static_cast<std::uint32_t>(c);
  }
  const std::pair<std::string, std::string> trims[] = {
      {"", ""},
      {" \t\n", ""},
      {"\u00a0\u3000 a b \u2028\t", "a b"},
      {"\u200bx\u200b", "\u200bx\u200b"},          // zero-width space is not white space
      {"\xc0\xa0x\xc0\xa0", "\xc0\xa0x\xc0\xa0"},  // nor an overlong form of a space
      {"x \xe3\x80", "x \xe3\x80"},                // nor a truncated ideographic space
      {"\xa0x", "\xa0x"},                          // a bare continuation byte stays
  };
  for (const auto& [text, trimmed] : trims) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_EQ(trim_white_space(text), trimmed);
  }
}

}  // namespace
}  // namespace korvik::utf8

// Domain to ASCII: the web-platform-tests conversion of the UTS #46 conformance data as one table, and the
// hosts on which IDNA2008 and the webview's UTS #46 disagree, each with the answer the webview gives.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "support/json.hpp"
#include "support/url/url.hpp"
#include "support/utf8.hpp"

namespace korvik::url {
namespace {

// Two inputs hold a lone surrogate, which a JSON reader of UTF-8 refuses. A browser turns it into U+FFFD
// before its URL parser sees it (the URL API takes a USVString), so it is read that way here.
std::string usv_string_escapes(std::string text) {
  const auto is_hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  // "\\uDxxx" whose second hex digit is one of `second`.
  const auto surrogate_at = [&](std::size_t i, std::string_view second) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
    const char a = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 2])));
    const char b = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 3])));
    return a == 'd' && second.find(b) != std::string_view::npos && is_hex(text[i + 4]) && is_hex(text[i + 5]);
  };
  for (std::size_t i = 0; i + 6 <= text.size(); ++i) {
    if (text[i] == '\\' && text[i + 1] == '\\') {
      ++i;  // an escaped backslash
      continue;
    }
    if (surrogate_at(i, "89ab") && surrogate_at(i + 6, "cdef")) {
      i += 11;  // a pair
    } else if (surrogate_at(i, "89abcdef")) {
      text.replace(i, 6, "\\ufffd");
      i += 5;
    }
  }
  return text;
}

Json load_idna_cases() {
  std::ifstream in(std::string(KORVIK_SOURCE_DIR) + "/host/tests/support/url/wpt/IdnaTestV2.json");
  if (!in) return Json();
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Json::parse(usv_string_escapes(text), nullptr, /*allow_exceptions=*/false);
}

// The table follows the newest UTS #46; Debian 12's ICU 72, which the webview uses as well, carries Unicode
// 15.0's. Hosts with a code point whose status changed since are answered here as the webview answers them.
struct NewerUnicode {
  char32_t first, last;
  const char* change;
};
constexpr NewerUnicode kDisallowedByIcu72[] = {
    {0x04C0, 0x04C0, "mapped to lower case since Unicode 15.1"},
    {0x10A0, 0x10C5, "Georgian capitals: mapped to lower case since Unicode 15.1"},
    {0x115F, 0x1160, "Hangul fillers: ignored since Unicode 15.1"},
    {0x17B4, 0x17B5, "Khmer inherent vowels: ignored since Unicode 15.1"},
    {0x2132, 0x2132, "mapped to lower case since Unicode 15.1"},
    {0x2183, 0x2183, "mapped to lower case since Unicode 15.1"},
    {0x3164, 0x3164, "Hangul filler: ignored since Unicode 15.1"},
    {0xFFA0, 0xFFA0, "Hangul filler: ignored since Unicode 15.1"},
    {0x1D173, 0x1D17A, "musical format controls: ignored since Unicode 15.1"},
    {0x2F868, 0x2F868, "CJK compatibility ideograph: mapped since Unicode 15.1"},
    {0x2F874, 0x2F874, "CJK compatibility ideograph: mapped since Unicode 15.1"},
    {0x2F91F, 0x2F91F, "CJK compatibility ideograph: mapped since Unicode 15.1"},
    {0x2F95F, 0x2F95F, "CJK compatibility ideograph: mapped since Unicode 15.1"},
    {0x2F9BF, 0x2F9BF, "CJK compatibility ideograph: mapped since Unicode 15.1"},
    {0x323B0, 0x3347F, "unassigned in Unicode 15.0"},
};
// U+1E9E CAPITAL SHARP S maps to "ss" before Unicode 15.1 and to U+00DF since.
const std::map<std::string, std::string> kCapitalSharpS = {
    {"FA\xE1\xBA\x9E.de", "fass.de"},
    {"FA\xE1\xBA\x9E.DE", "fass.de"},
};

bool has_code_point_disallowed_by_icu72(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Step step = utf8::decode_step(text, i);
    for (const auto& gap : kDisallowedByIcu72)
      if (step.code_point >= gap.first && step.code_point <= gap.last) return true;
    i += step.length;
  }
  return false;
}

// The answer of Unicode 15.0's UTS #46 where it differs from the newest one's: failure, or the other mapping
// of U+1E9E. Nothing when Unicode 15.0 gives the table's answer.
std::optional<std::optional<std::string>> answer_of_icu72(const std::string& input) {
  if (has_code_point_disallowed_by_icu72(input)) return std::optional<std::string>();
  if (const auto found = kCapitalSharpS.find(input); found != kCapitalSharpS.end())
    return std::optional<std::string>(found->second);
  return std::nullopt;
}

std::string show(const std::optional<std::string>& value) { return value ? "\"" + *value + "\"" : "failure"; }

// Empty when the case passes, otherwise what differs. The host parser sees the input as it is; the whole URL
// parser sees it in "https://<input>/x", as the web-platform-tests page does (an empty host cannot be written
// that way, so it goes to the host parser alone).
std::string run_idna_case(const std::string& input, const std::optional<std::string>& expected) {
  std::string diff;
  const auto host = parse_host(input, /*is_opaque=*/false);
  if (host != expected) diff += "host parser: " + show(host) + "; ";
  if (!input.empty()) {
    const auto url = parse("https://" + input + "/x");
    const std::optional<std::string> href = url ? std::optional(url->href()) : std::nullopt;
    const std::optional<std::string> expected_href =
        expected ? std::optional("https://" + *expected + "/x") : std::nullopt;
    if (href != expected_href) diff += "URL parser: " + show(href) + "; ";
  }
  return diff;
}

TEST(DomainToAscii, WebPlatformTestsIdnaData) {
  const Json cases = load_idna_cases();
  ASSERT_TRUE(cases.is_array()) << "host/tests/support/url/wpt/IdnaTestV2.json not found under "
                                << KORVIK_SOURCE_DIR;

  int total = 0, as_written = 0, as_icu72 = 0;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;  // comment strings
    ++total;
    const std::string input = c["input"].get<std::string>();
    std::optional<std::string> expected =
        c["output"].is_string() ? std::optional(c["output"].get<std::string>()) : std::nullopt;
    std::string diff;
    if (input.empty()) {
      // The URL Standard turns an empty result into failure, so only ToASCII itself can answer "".
      const auto ascii = uts46_to_ascii(input);
      if (ascii != expected) diff = "ToASCII: " + show(ascii);
      if (diff.empty()) ++as_written;
    } else if (const auto icu72 = answer_of_icu72(input); icu72 && *icu72 != expected) {
      // Where the answers differ the webview's is expected; with a newer ICU these cases fail here.
      expected = *icu72;
      diff = run_idna_case(input, expected);
      if (diff.empty()) ++as_icu72;
    } else {
      diff = run_idna_case(input, expected);
      if (diff.empty()) ++as_written;
    }
    if (!diff.empty()) {
      ADD_FAILURE() << "input=" << c["input"].dump() << " " << c.value("comment", "") << " expected "
                    << show(expected) << ": " << diff;
    }
  }
  std::cout << "[ IdnaTestV2 ] " << as_written + as_icu72 << " of " << total << " cases pass: " << as_written
            << " as written, " << as_icu72 << " as Unicode 15.0 (ICU 72, like the webview) answers them\n";
  RecordProperty("passed", as_written + as_icu72);
  RecordProperty("answered_as_unicode_15_0", as_icu72);
  EXPECT_EQ(total, 2671);
}

// Where libidn2's IDNA2008 and the webview's UTS #46 parted ways, in both directions, plus the steps of the
// URL Standard around ToASCII.
TEST(DomainToAscii, HostsAsTheWebviewSeesThem) {
  struct Case {
    const char* why;
    std::string input;
    std::optional<std::string> host;  // nothing: the host does not parse
  };
  const std::string kLongName =
      std::string(100, 'a') + "." + std::string(100, 'b') + "." + std::string(100, 'c');
  const Case cases[] = {
      // Valid under UTS #46.
      {"symbol UTS #46 keeps", "\xE2\x98\x83.com", "xn--n3h.com"},
      {"emoji", "\xF0\x9F\x98\x80.com", "xn--e28h.com"},
      {"leading hyphen", "-abc.com", "-abc.com"},
      {"trailing hyphen", "abc-.example", "abc-.example"},
      {"hyphens in third and fourth place beside a non-ASCII label", "ab--c.\xC3\xBC.com",
       "ab--c.xn--tda.com"},
      {"non-ASCII label with leading hyphen", "-\xC3\xBC.com", "xn----eha.com"},
      {"label over 63 bytes with a non-ASCII letter", std::string(70, 'a') + "\xC3\xA9.com",
       "xn--" + std::string(70, 'a') + "-9eg.com"},
      {"name over 253 bytes", kLongName + ".\xC3\xBC", kLongName + ".xn--tda"},
      {"empty labels", "a..\xC3\xBC.", "a..xn--tda."},
      // Joiners: non-transitional processing keeps them where their context allows them.
      {"sharp s kept", "fa\xC3\x9F.de", "xn--fa-hia.de"},
      {"ZWJ after virama", "\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7.com", "xn--11b2ezcw70k.com"},
      {"ZWNJ after virama", "\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8C\xE0\xA4\xB7.com", "xn--11b2ezcs70k.com"},
      {"ZWJ without context", "a\xE2\x80\x8Dx.com", std::nullopt},
      // Invalid under UTS #46: "xn--" labels are checked once the domain goes through ToASCII.
      {"broken Punycode", "xn--a.\xC3\xBC", std::nullopt},
      {"Punycode of a joiner alone", "xn--1ug.\xC3\xBC", std::nullopt},
      {"Punycode of U+FFFD", "xn--zn7c.\xC3\xBC", std::nullopt},
      {"Punycode of a mapped character", "xn--pokxncvks.\xC3\xBC", std::nullopt},
      {"valid Punycode in capitals", "XN--BCHER-KVA.\xC3\xBC", "xn--bcher-kva.xn--tda"},
      {"U+FFFD", "a\xEF\xBF\xBD.com", std::nullopt},
      {"a surrogate in UTF-8 form", "a\xED\xA4\x80z.com", std::nullopt},
      {"percent-encoded ill-formed UTF-8", "a%C3.com", std::nullopt},
      {"bidi rule broken", "a\xD7\x90.com", std::nullopt},
      // The URL Standard's steps around ToASCII.
      {"ideographic full stop", "a\xE3\x80\x82z", "a.z"},
      {"maps to a forbidden code point", "a\xEF\xBC\x85z.com", std::nullopt},
      {"maps to a number: IPv4", "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1", "127.0.0.1"},
      {"ends in a number that is no IPv4", "\xC3\xBC.1.2.3.4", std::nullopt},
      // An ASCII domain is only lower-cased (the table's rule; ToASCII is not run on it).
      {"ASCII is lower-cased", "WWW.Example.COM", "www.example.com"},
      {"ASCII Punycode kept as written", "a.XN--pokxncvks", "a.xn--pokxncvks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(show(parse_host(c.input, /*is_opaque=*/false)), show(c.host)) << c.input;
  }
}

}  // namespace
}  // namespace korvik::url

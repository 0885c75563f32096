// Domain to ASCII as the URL Standard defines it: UTS #46 ToASCII through ICU, with the options a browser
// uses (non-transitional processing, CheckBidi, CheckJoiners; no STD3 rules, no hyphen or DNS length checks),
// so that the host we decide on is the host the webview's own parser loads.
#include <unicode/uidna.h>

#include <array>
#include <memory>

#include "support/url/url.hpp"

namespace korvik::url {
namespace {

// The errors ICU reports for the checks the URL Standard turns off (CheckHyphens and VerifyDnsLength false).
// ICU always runs them, so their bits are ignored here.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

struct UidnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// One immutable UTS #46 processor for the whole process; ICU allows concurrent use of a const one.
// Nothing when ICU cannot open it (its data missing): then every non-ASCII domain fails.
const UIDNA* uts46() {
  static const std::unique_ptr<UIDNA, UidnaCloser> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                                        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
                                    &status);
    if (U_FAILURE(status)) {
      uidna_close(opened);
      opened = nullptr;
    }
    return std::unique_ptr<UIDNA, UidnaCloser>(opened);
  }();
  return idna.get();
}

bool is_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) return std::nullopt;
  // ICU takes 32-bit lengths; no host of that size is a host.
  if (domain.size() > 0x7fff'ffffu / 8) return std::nullopt;
  const auto length = static_cast<std::int32_t>(domain.size());

  std::array<char, 256> stack_buffer;
  std::string heap_buffer;
  char* dest = stack_buffer.data();
  auto capacity = static_cast<std::int32_t>(stack_buffer.size());
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t written =
        uidna_nameToASCII_UTF8(idna, domain.data(), length, dest, capacity, &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      heap_buffer.resize(static_cast<std::size_t>(written));
      dest = heap_buffer.data();
      capacity = written;
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
    return std::string(dest, static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (is_ascii(domain)) {
    // An ASCII domain is only lower-cased, "xn--" labels included: the web-platform-tests table this parser
    // follows keeps such labels as written even when their Punycode is broken. ToASCII would map no other
    // ASCII character.
    result.assign(domain);
    for (char& c : result) c = ascii_lower(c);
  } else {
    auto converted = uts46_to_ascii(domain);
    if (!converted) return std::nullopt;
    result = std::move(*converted);
  }
  if (result.empty()) return std::nullopt;
  return result;
}

}  // namespace korvik::url

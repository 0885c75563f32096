// Allowlist cleaning and matching. Cleaning keeps or drops every candidate (kept + dropped = input, order
// kept, each kept one trimmed, ASCII and with "://"). The verdict on an address does not change when its host
// is written in other letter case or a port is added, since addresses are compared in normalized form.
#include <algorithm>
#include <vector>

#include "fuzz_support.hpp"
#include "kid_safe/allowlist.hpp"
#include "support/url/url.hpp"
#include "support/utf8.hpp"

namespace {

bool is_special_with_host(const korvik::url::Url& url) {
  return (url.scheme == "http" || url.scheme == "https" || url.scheme == "ws" || url.scheme == "wss") &&
         url.host && !url.host->empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvik::fuzz::Input input(data, size);
  const std::uint16_t port = input.take<std::uint16_t>();
  const std::string address(input.take_piece());
  std::vector<std::string> candidates;
  while (!input.empty() && candidates.size() < 64) candidates.emplace_back(input.take_piece());

  const auto cleaned = korvik::kid_safe::clean_allowlist(candidates);
  std::size_t usable = 0;
  for (const auto& c : candidates) {
    const auto trimmed = korvik::utf8::trim_white_space(c);
    const bool ascii = std::all_of(trimmed.begin(), trimmed.end(), [](unsigned char b) { return b < 0x80; });
    if (!trimmed.empty() && ascii && trimmed.find("://") != std::string_view::npos) {
      FUZZ_CHECK(usable < cleaned.patterns.size() && cleaned.patterns[usable] == trimmed);
      ++usable;
    }
  }
  FUZZ_CHECK(usable + cleaned.dropped == candidates.size());
  if (usable == 0) {
    FUZZ_CHECK(cleaned.patterns == korvik::kid_safe::default_allowlist());
  } else {
    FUZZ_CHECK(cleaned.patterns.size() == usable);
  }

  const bool verdict = korvik::kid_safe::url_allowed(address, cleaned.patterns);
  auto parsed = korvik::url::parse(address);
  if (!parsed || !is_special_with_host(*parsed)) return 0;
  korvik::url::Url shouted = *parsed;
  std::string host = *shouted.host;
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::toupper(c); });
  shouted.host = host;
  if (port != 0) shouted.port = port;
  // Rebuilt as text, so the variant goes through the parser like any address the page asks about.
  const std::string variant = shouted.href();
  if (korvik::url::parse(variant)) {
    FUZZ_CHECK(korvik::kid_safe::url_allowed(variant, cleaned.patterns) == verdict);
  }
  return 0;
}

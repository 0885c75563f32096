// The WHATWG URL parser on arbitrary bytes: parsing never fails badly, and what it serialises reads back as
// the same URL (href is a fixed point), also against itself as a base.
#include "fuzz_support.hpp"
#include "support/url/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvik::fuzz::Input input(data, size);
  const std::string_view relative = input.take_piece();
  const std::string_view absolute = input.take_rest();
  auto base = korvik::url::parse(absolute);
  if (base) {
    const std::string href = base->href();
    FUZZ_CHECK(korvik::fuzz::is_valid_utf8(href));
    auto again = korvik::url::parse(href);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->href() == href);
    FUZZ_CHECK(again->origin() == base->origin());
  }
  auto joined = korvik::url::parse(relative, base ? &*base : nullptr);
  if (joined) {
    const std::string href = joined->href();
    auto again = korvik::url::parse(href);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->href() == href);
  }
  return 0;
}

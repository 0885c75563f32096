// The external opener's rule: on short addresses it agrees with the regular expression it replaced; on any
// address it answers without recursion, and adding bytes to an accepted address (within the cap) keeps it
// accepted, as a prefix rule must.
#include <regex>

#include "fuzz_support.hpp"
#include "shell/permissions.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const bool accepted = korvik::shell::opener_accepts(url);
  if (url.size() <= 256) {
    static const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
    FUZZ_CHECK(accepted == std::regex_search(url, rule));
  }
  if (accepted && url.size() < korvik::shell::kOpenerMaxUrlBytes) {
    FUZZ_CHECK(korvik::shell::opener_accepts(url + "\n"));
  }
  if (url.size() > korvik::shell::kOpenerMaxUrlBytes) FUZZ_CHECK(!accepted);
  return 0;
}

// The web-platform-tests URL parser data as one table: every case must pass, none is skipped.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <string>
#include <utility>

#include "support/json.hpp"
#include "support/url/url.hpp"

namespace korvik::url {
namespace {

// Opens the data file under the source tree; a missing file gives a null value, and parsing
// without exceptions means malformed JSON also comes back as a non-array instead of throwing, so
// the test's is_array check reports both cases.
Json load_cases() {
  std::ifstream in(std::string(KORVIK_SOURCE_DIR) + "/host/tests/support/url/wpt/urltestdata.json");
  if (!in) return Json();
  return Json::parse(in, nullptr, /*allow_exceptions=*/false);
}

std::string describe(const Json& c) {
  std::string out = "input=" + c["input"].dump();
  // A base is shown only when the case has one that is not null.
  if (c.contains("base") && !c["base"].is_null()) out += " base=" + c["base"].dump();
  return out;
}

// Empty when the case passes, otherwise what differs.
std::string run_case(const Json& c) {
  const std::string input = c["input"].get<std::string>();
  std::optional<Url> base;
  if (c.contains("base") && c["base"].is_string()) {
    base = parse(c["base"].get<std::string>());
    // An unparsable base counts as a pass only for cases that expect failure.
    if (!base) return c.value("failure", false) ? "" : "the base did not parse";
  }
  const auto url = parse(input, base ? &*base : nullptr);
  // Failure cases pass exactly when parsing fails; nothing else is compared for them.
  if (c.value("failure", false)) return url ? "parsed as " + url->href() + ", expected failure" : "";
  if (!url) return "failed, expected " + c["href"].get<std::string>();

  // Each entry pairs a key of the case with the parser's own serialization of that part; keys
  // missing from a case are skipped below, so a case checks only what it lists.
  const std::pair<const char*, std::string> fields[] = {
      {"href", url->href()},       {"protocol", url->protocol()},  {"username", url->username},
      {"password", url->password}, {"host", url->host_and_port()}, {"hostname", url->hostname()},
      {"port", url->port_text()},  {"pathname", url->pathname()},  {"search", url->search()},
      {"hash", url->hash()},       {"origin", url->origin()},
  };
  std::string diff;
  for (const auto& [name, actual] : fields) {
    if (!c.contains(name)) continue;
    const auto expected = c[name].get<std::string>();
    if (expected != actual)
      diff += std::string(name) + ": got \"" + actual + "\" expected \"" + expected + "\"; ";
  }
  return diff;
}

TEST(UrlConformance, WebPlatformTestsData) {
  const Json cases = load_cases();
  ASSERT_TRUE(cases.is_array()) << "host/tests/support/url/wpt/urltestdata.json not found under "
                                << KORVIK_SOURCE_DIR;

  int total = 0, passed = 0;
  for (const auto& c : cases) {
    // The data array mixes explanatory strings with case objects; only objects are counted.
    if (!c.is_object()) continue;  // comment strings
    ++total;
    const std::string diff = run_case(c);
    if (diff.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << describe(c) << ": " << diff;
    }
  }
  std::cout << "[ urltestdata ] " << passed << " of " << total << " cases pass\n";
  RecordProperty("passed", passed);
  // Pins the number of cases, so a truncated or swapped data file fails even when every case it
  // holds passes.
  EXPECT_EQ(total, 904);
}

}  // namespace
}  // namespace korvik::url

// The web-platform-tests URL parser data as one table: every case passes or is named in the skip list below
// with the reason it cannot pass.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>

#include "support/json.hpp"
#include "support/url/url.hpp"

namespace korvik::url {
namespace {

struct SkipKey {
  std::string input;
  std::string base;  // "" when the case has no base
  bool operator<(const SkipKey& o) const { return std::tie(input, base) < std::tie(o.input, o.base); }
};

// Cases this parser cannot pass, and why.
const std::map<SkipKey, std::string>& skip_list() {
  // libidn2 checks labels against IDNA2008, which disallows symbols that UTS #46 keeps (U+2603 SNOWMAN here).
  // Such hosts fail to parse, so the allowlist refuses them.
  static const std::string kSymbol =
      "libidn2 rejects the symbol U+2603 (IDNA2008 DISALLOWED; UTS #46 allows it)";
  static const std::map<SkipKey, std::string> skips = {
      {{"ftp://%e2%98%83", ""}, kSymbol},
      {{"https://%e2%98%83", ""}, kSymbol},
  };
  return skips;
}

Json load_cases() {
  std::ifstream in(std::string(KORVIK_SHARED_DIR) + "/testdata/urltestdata.json");
  if (!in) return Json();
  return Json::parse(in, nullptr, /*allow_exceptions=*/false);
}

std::string describe(const Json& c) {
  std::string out = "input=" + c["input"].dump();
  if (c.contains("base") && !c["base"].is_null()) out += " base=" + c["base"].dump();
  return out;
}

// Empty when the case passes, otherwise what differs.
std::string run_case(const Json& c) {
  const std::string input = c["input"].get<std::string>();
  std::optional<Url> base;
  if (c.contains("base") && c["base"].is_string()) {
    base = parse(c["base"].get<std::string>());
    if (!base) return c.value("failure", false) ? "" : "the base did not parse";
  }
  const auto url = parse(input, base ? &*base : nullptr);
  if (c.value("failure", false)) return url ? "parsed as " + url->href() + ", expected failure" : "";
  if (!url) return "failed, expected " + c["href"].get<std::string>();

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
  ASSERT_TRUE(cases.is_array()) << "urltestdata.json not found under " << KORVIK_SHARED_DIR;

  int total = 0, passed = 0, skipped = 0;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;  // comment strings
    ++total;
    const SkipKey key{c["input"].get<std::string>(),
                      c.value("base", Json()).is_string() ? c["base"].get<std::string>() : ""};
    const std::string diff = run_case(c);
    const auto skip = skip_list().find(key);
    if (skip != skip_list().end()) {
      ++skipped;
      // A listed case that starts passing must leave the list.
      EXPECT_FALSE(diff.empty()) << "passes now, remove it from the skip list: " << describe(c);
      continue;
    }
    if (diff.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << describe(c) << ": " << diff;
    }
  }
  std::cout << "[ urltestdata ] " << passed << " of " << total << " cases pass, " << skipped << " skipped\n";
  RecordProperty("passed", passed);
  RecordProperty("skipped", skipped);
  EXPECT_EQ(total, 904);
  EXPECT_EQ(skipped, static_cast<int>(skip_list().size())) << "a skip-list entry names no case";
}

}  // namespace
}  // namespace korvik::url

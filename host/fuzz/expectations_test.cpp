// The url and utf8 corpora against Node: expected/<target>.json holds what Node's URL and TextDecoder made of
// each corpus file (tools/expect.mjs); the host's parser and lossy decoder must give the same answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "support/json.hpp"
#include "support/url/url.hpp"
#include "support/utf8.hpp"

namespace {

namespace fs = std::filesystem;
const fs::path kFuzzDir = KORVIK_FUZZ_DIR;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  return hex;
}

std::optional<std::string> href_or_null(const korvik::Json& value) {
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

// Calls `check(name, bytes, entry)` for every corpus file of `target`, after checking that its entry is
// current (same bytes); a corpus file without one means tools/expect.mjs was not run after adding it.
template <class Check>
void for_each_expectation(const std::string& target, Check check) {
  const korvik::Json expected = korvik::Json::parse(read_file(kFuzzDir / "expected" / (target + ".json")));
  std::size_t files = 0;
  for (const auto& file : fs::directory_iterator(kFuzzDir / "corpus" / target)) {
    const std::string name = file.path().filename().string();
    const std::string bytes = read_file(file.path());
    SCOPED_TRACE(target + "/" + name);
    ASSERT_TRUE(expected.contains(name)) << "sin expectativa: ejecuta node host/fuzz/tools/expect.mjs";
    const korvik::Json& entry = expected.at(name);
    ASSERT_EQ(entry.at("input").get<std::string>(), to_hex(bytes))
        << "expectativa desfasada: ejecuta node host/fuzz/tools/expect.mjs";
    check(name, bytes, entry);
    ++files;
  }
  EXPECT_EQ(files, expected.size()) << "expectativas de ficheros que ya no están en el corpus";
}

// Where the host deliberately answers otherwise than Node: corpus file -> the host's href. Node's parser
// follows UTS #46 from Unicode 15.1 on, where an "xn--" label that decodes to nothing is an error; the host,
// like the webview, reads domains through the system's ICU 72, which accepts it. The host must agree with the
// webview.
const std::map<std::string, std::string> kUnlikeNode = {
    {"xn--empty-label", "https://xn--/"},
};

TEST(FuzzCorpusAgainstNode, UrlParserGivesNodesHrefs) {
  for_each_expectation(
      "url", [](const std::string& name, const std::string& bytes, const korvik::Json& entry) {
        if (auto unlike = kUnlikeNode.find(name); unlike != kUnlikeNode.end()) {
          EXPECT_TRUE(entry.at("joined").is_null());
          auto joined = korvik::url::parse(bytes);
          ASSERT_TRUE(joined.has_value());
          EXPECT_EQ(joined->href(), unlike->second);
          return;
        }
        const auto nul = bytes.find('\0');
        const std::string_view relative = std::string_view(bytes).substr(0, nul);
        const std::string_view absolute =
            nul == std::string::npos ? std::string_view() : std::string_view(bytes).substr(nul + 1);
        auto base = korvik::url::parse(absolute);
        EXPECT_EQ(base ? std::optional(base->href()) : std::nullopt, href_or_null(entry.at("base")));
        auto joined = korvik::url::parse(relative, base ? &*base : nullptr);
        EXPECT_EQ(joined ? std::optional(joined->href()) : std::nullopt, href_or_null(entry.at("joined")));
      });
}

TEST(FuzzCorpusAgainstNode, LossyUtf8IsTextDecoder) {
  for_each_expectation("utf8", [](const std::string&, const std::string& bytes, const korvik::Json& entry) {
    EXPECT_EQ(to_hex(korvik::utf8::decode_lossy(bytes)), entry.at("decoded").get<std::string>());
  });
}

}  // namespace

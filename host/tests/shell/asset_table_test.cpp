/*
 * Tests the packed asset table. pack_assets builds a blob from path and content pairs,
 * AssetTable::parse reads it back, and load looks up a path and returns the decompressed bytes
 * with a content type. The cases cover round trips of text, empty and binary content. They check
 * that truncated or foreign blobs are refused and that brotli_decompress demands the exact stored
 * size. They also cover the path-length and kMaxAssetBytes limits of pack_assets and
 * content_type_for by extension.
 */
#include "shell/asset_table.hpp"

#include <gtest/gtest.h>

namespace korvik::shell {
namespace {

// The span borrows the string's storage, so the string must outlive every use of the span.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(AssetTable, RoundTripsEveryEntryDecompressedWithItsContentType) {
  std::string png(4096, '\0');
  // Each byte is (i * 7919) % 251, which gives values from 0 to 250, zero bytes included. The
  // round trip is therefore tested on content that is not text.
  for (std::size_t i = 0; i < png.size(); ++i) png[i] = static_cast<char>((i * 7919) % 251);
  std::vector<std::pair<std::string, std::string>> files = {
      {"/index.html", "<!doctype html><title>Korvik</title>"},
      {"/assets/index-ZOZ6Ma3Q.js", std::string(20000, 'a') + "console.log('¡hola!')"},
      {"/assets/index-CBHz7CJ4.css", "body{color:#fff}"},
      {"/brand/tobo.png", png},
      {"/empty.txt", ""},
  };
  auto blob = pack_assets(files).value();
  auto table = AssetTable::parse(bytes_of(blob));
  ASSERT_TRUE(table) << table.error();
  ASSERT_EQ(table->entries().size(), files.size());
  for (const auto& [path, content] : files) {
    auto asset = table->load(path);
    ASSERT_TRUE(asset) << path;
    EXPECT_EQ(asset->bytes, content) << path;
  }
  // The script compresses well; the entry page is served for "/" and queries are ignored.
  EXPECT_LT(table->entries()[0].compressed.size(), 1000u);
  EXPECT_EQ(table->load("/")->content_type, "text/html; charset=utf-8");
  // The query and fragment are dropped before lookup, and "/" maps to the entry page, so this
  // returns the bytes of /index.html.
  EXPECT_EQ(table->load("/?x=1#y")->bytes, files[0].second);
  EXPECT_EQ(table->load("/assets/index-ZOZ6Ma3Q.js?v=2")->content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(table->load("/brand/tobo.png")->content_type, "image/png");
  EXPECT_FALSE(table->load("/missing.js"));
  // A path containing ".." is refused even though it would resolve to an existing entry.
  EXPECT_FALSE(table->load("/../index.html"));
}

TEST(AssetTable, RejectsTruncatedAndForeignBlobs) {
  auto blob = pack_assets({{"/index.html", "hola"}, {"/a.css", "b{}"}}).value();
  // Every prefix, from empty to one byte short of the whole blob, must be refused rather than read
  // past its end.
  for (std::size_t cut : {0ul, 3ul, 7ul, 12ul, blob.size() - 1}) {
    auto partial = blob.substr(0, cut);
    EXPECT_FALSE(AssetTable::parse(bytes_of(partial))) << cut;
  }
  // An eight-byte blob that pack_assets did not produce must also be refused.
  EXPECT_FALSE(AssetTable::parse(bytes_of(std::string("XXXX\0\0\0\0", 8))));
}

// An entry whose stored size lies: too big a claim must not be allocated up front, and a stream that yields
// more or less than it claims is damaged.
TEST(AssetTable, DecodesEntriesOnlyUpToTheirStoredSize) {
  const std::string text(200'000, 'k');
  auto blob = pack_assets({{"/a.txt", text}}).value();
  auto table = AssetTable::parse(bytes_of(blob));
  ASSERT_TRUE(table);
  const auto compressed = table->entries()[0].compressed;
  // Each pair is a claimed stored size and whether decoding must succeed. Only the exact size
  // succeeds. One byte less or more fails, and so do zero, one past kMaxAssetBytes and the 32-bit
  // maximum.
  const std::pair<std::size_t, bool> claims[] = {
      {text.size(), true}, {text.size() - 1, false},    {text.size() + 1, false},
      {0, false},          {kMaxAssetBytes + 1, false}, {std::size_t{0xFFFFFFFF}, false},
  };
  for (const auto& [claim, ok] : claims) {
    auto decoded = brotli_decompress(compressed, claim);
    EXPECT_EQ(decoded.has_value(), ok) << claim;
    if (ok) {
      EXPECT_EQ(*decoded, text);
    } else {
      EXPECT_EQ(decoded.error(), "recurso dañado: no se pudo descomprimir");
    }
  }
  // Garbage and a stream cut short.
  EXPECT_FALSE(brotli_decompress(bytes_of("no es brotli"), 12));
  // Half of a valid stream fails even with the correct size, because it ends before yielding that
  // many bytes.
  EXPECT_FALSE(brotli_decompress(compressed.first(compressed.size() / 2), text.size()));
}

// The layout holds a path length in 16 bits: the longest path round-trips, a longer one is refused rather
// than cut (which would misread every entry after it).
TEST(AssetTable, PackingRefusesWhatTheLayoutCannotHold) {
  // One slash plus 0xFFFE characters makes 0xFFFF bytes, the largest length that 16 bits hold.
  const std::string longest = "/" + std::string(0xFFFE, 'p');
  auto blob = pack_assets({{longest, "a"}, {"/b.txt", "b"}});
  ASSERT_TRUE(blob) << blob.error();
  auto table = AssetTable::parse(bytes_of(*blob));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->load(longest)->bytes, "a");
  EXPECT_EQ(table->load("/b.txt")->bytes, "b");

  // Appending one character gives 0x10000 bytes, which does not fit. Packing fails, and the error
  // starts with the offending path.
  auto too_long = pack_assets({{longest + "x", "a"}});
  ASSERT_FALSE(too_long);
  EXPECT_TRUE(too_long.error().starts_with("tabla de recursos: ruta demasiado larga: /ppp"))
      << too_long.error();
  auto too_big = pack_assets({{"/big.bin", std::string(kMaxAssetBytes + 1, '\0')}});
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error(), "tabla de recursos: archivo demasiado grande: /big.bin");
}

TEST(ContentType, ByExtension) {
  // Extensions match regardless of case, as in .CSS. A dot in a directory name does not count as
  // an extension.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/a/b.CSS", "text/css; charset=utf-8"},
      {"/x.svg", "image/svg+xml"},
      {"/x.json", "application/json"},
      {"/noext", "application/octet-stream"},
      {"/dir.v2/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace korvik::shell

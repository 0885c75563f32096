#pragma once
// The web UI compiled into the program: request path → Brotli-compressed bytes, served decompressed with a
// content type derived from the extension.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace korvik::shell {

struct AssetEntry {
  std::string path;  // "/index.html"
  std::uint32_t original_size;
  std::span<const std::uint8_t> compressed;
};

struct Asset {
  std::string content_type;
  std::string bytes;
};

// Blob layout (little endian): "KVKA" magic, u32 entry count, then per entry u16 path length, path bytes,
// u32 original size, u32 compressed size, compressed bytes.
class AssetTable {
 public:
  // Parses a blob. Fails on a truncated or malformed blob.
  static Result<AssetTable> parse(std::span<const std::uint8_t> blob);
  // The table compiled into this program.
  static const AssetTable& embedded();

  // Looks a request path up ("/" is the entry page; query and fragment are ignored) and decompresses it.
  std::optional<Asset> load(std::string_view request_path) const;
  const std::vector<AssetEntry>& entries() const { return entries_; }

 private:
  std::vector<AssetEntry> entries_;
};

std::string content_type_for(std::string_view path);
// Largest asset the table may hold once decompressed.
inline constexpr std::size_t kMaxAssetBytes = 64 * 1024 * 1024;

// Decodes one entry. Fails when the stream is damaged, yields more or fewer bytes than `original_size`, or
// claims more than kMaxAssetBytes; memory follows what is really decoded, never the claim alone.
Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed, std::size_t original_size);

// Writes a blob for `files` (path → bytes); used by the build-time packer and by tests. Fails on a path the
// layout cannot hold (over 65 535 bytes), a file over kMaxAssetBytes, or an encoder failure.
Result<std::string> pack_assets(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace korvik::shell

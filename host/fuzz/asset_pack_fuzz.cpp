// The build-time packer against the reader: a table packed from the input's own pieces (paths and
// contents) reads back unchanged, entry by entry.
#include <vector>

#include "fuzz_support.hpp"
#include "shell/asset_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Small inputs only, so packing stays quick.
  if (size > 4096) return 0;
  korvik::fuzz::Input input(data, size);
  std::vector<std::pair<std::string, std::string>> files;
  while (!input.empty() && files.size() < 8) {
    std::string path = "/" + std::string(input.take_piece());
    files.emplace_back(std::move(path), std::string(input.take_piece()));
  }
  const auto packed_blob = korvik::shell::pack_assets(files);
  FUZZ_CHECK(packed_blob.has_value());
  const std::string& blob = *packed_blob;
  auto packed =
      korvik::shell::AssetTable::parse({reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size()});
  FUZZ_CHECK(packed.has_value());
  FUZZ_CHECK(packed->entries().size() == files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& entry = packed->entries()[i];
    FUZZ_CHECK(entry.path == files[i].first);
    auto bytes = korvik::shell::brotli_decompress(entry.compressed, entry.original_size);
    FUZZ_CHECK(bytes && *bytes == files[i].second);
  }
  return 0;
}

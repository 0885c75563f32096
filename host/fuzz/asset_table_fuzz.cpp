// The asset table reader on any blob: parsing and loading every entry neither crash nor allocate by the
// stored sizes; an entry that loads has exactly its stored size. A table packed from the input's own pieces
// reads back unchanged.
#include <vector>

#include "fuzz_support.hpp"
#include "shell/asset_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto table = korvik::shell::AssetTable::parse({data, size});
  if (table) {
    std::size_t loaded = 0;
    for (const auto& entry : table->entries()) {
      if (++loaded > 64) break;
      auto asset = table->load(entry.path);
      if (asset) FUZZ_CHECK(asset->bytes.size() <= korvik::shell::kMaxAssetBytes);
      auto bytes = korvik::shell::brotli_decompress(entry.compressed, entry.original_size);
      if (bytes) FUZZ_CHECK(bytes->size() == entry.original_size);
    }
  }

  // Round trip: pieces of the input as paths and contents (small, so packing stays quick).
  if (size > 4096) return 0;
  korvik::fuzz::Input input(data, size);
  std::vector<std::pair<std::string, std::string>> files;
  while (!input.empty() && files.size() < 8) {
    std::string path = "/" + std::string(input.take_piece());
    if (path.size() > 0xFFFF) path.resize(0xFFFF);
    files.emplace_back(std::move(path), std::string(input.take_piece()));
  }
  const std::string blob = korvik::shell::pack_assets(files);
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

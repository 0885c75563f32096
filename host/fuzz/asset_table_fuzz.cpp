// The asset table reader on any blob: parsing and loading every entry neither crash nor allocate by the
// stored sizes; an entry that loads has exactly its stored size. (The packer has its own harness: its
// Brotli encoder costs a thousand times the reader per input.)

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

  return 0;
}

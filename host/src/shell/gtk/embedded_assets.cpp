#include "shell/asset_table.hpp"

// Provided by the generated assembly file that embeds the packed web UI.
extern "C" const std::uint8_t korvik_assets_blob[];
extern "C" const std::uint8_t korvik_assets_blob_end[];

namespace korvik::shell {

const AssetTable& AssetTable::embedded() {
  static const AssetTable table = [] {
    std::span<const std::uint8_t> blob(korvik_assets_blob,
                                       static_cast<std::size_t>(korvik_assets_blob_end - korvik_assets_blob));
    auto parsed = parse(blob);
    return parsed ? std::move(*parsed) : AssetTable{};
  }();
  return table;
}

}  // namespace korvik::shell

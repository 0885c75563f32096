// Build-time packer: walks the web UI's build output and writes the asset blob that the program embeds.
// Rewrites the output only when its bytes change, so an unchanged web build does not relink the program.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "shell/asset_table.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "uso: korvik_asset_pack <carpeta dist> <salida.bin>\n";
    return 2;
  }
  fs::path root = argv[1];
  fs::path output = argv[2];
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files.emplace_back("/" + fs::relative(entry.path(), root).generic_string(), bytes.str());
  }
  std::sort(files.begin(), files.end());
  auto packed = korvik::shell::pack_assets(files);
  if (!packed) {
    std::cerr << packed.error() << "\n";
    return 1;
  }
  const std::string& blob = *packed;
  {
    std::ifstream existing(output, std::ios::binary);
    std::stringstream old;
    old << existing.rdbuf();
    if (existing && old.str() == blob) return 0;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(blob.data(), static_cast<std::streamsize>(blob.size()));
  std::cout << "tabla de recursos: " << files.size() << " archivos desde " << root << "\n";
  return out ? 0 : 1;
}

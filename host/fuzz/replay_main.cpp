// Replays a harness's corpus as an ordinary test: every file under the given paths (files or folders, read
// recursively) goes through LLVMFuzzerTestOneInput once. A broken property aborts, which fails the test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void run_file(const std::filesystem::path& path, std::size_t& count) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A copy of exactly the file's size, so that reading past the end shows under the sanitizers.
  std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
  ++count;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path root(argv[i]);
    if (std::filesystem::is_directory(root)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      for (const auto& file : files) run_file(file, count);
    } else if (std::filesystem::is_regular_file(root)) {
      run_file(root, count);
    } else {
      std::fprintf(stderr, "no existe: %s\n", argv[i]);
      return 2;
    }
  }
  // The empty input too, which every harness must take.
  LLVMFuzzerTestOneInput(nullptr, 0);
  std::printf("%zu entradas reproducidas\n", count + 1);
  return count == 0 ? 1 : 0;
}

// Without libFuzzer: runs a target once over each input file (or each file
// of a directory, in name order), so the normal build keeps the targets
// compiling and the test suite replays their seeds and regression inputs.
//
//   fuzz_TARGET FILE_OR_DIRECTORY...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    const std::filesystem::path arg = std::filesystem::absolute(argv[i], ec);
    if (std::filesystem::is_directory(arg, ec)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(arg, ec))
        if (entry.is_regular_file(ec)) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else {
      inputs.push_back(arg);
    }
  }
  // Read first: a target may change the working directory as DOS would.
  std::vector<std::vector<char>> contents;
  for (const auto& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (std::size_t i = 0; i < contents.size(); ++i) {
    std::fprintf(stderr, "%s\n", inputs[i].c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(contents[i].data()), contents[i].size());
  }
  std::fprintf(stderr, "replayed %zu inputs\n", contents.size());
  return 0;
}

// zepra-catalog's whole listing (its own main) on any bytes: the first byte
// picks the reader, the rest is the archive.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "catalog/sorting.h"
#include "fuzz/fuzz_drive.h"

// catalog_main.cpp, built into this target with its main renamed.
int ZepraCatalogMain(int argc, char** argv);

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The listings would flood the fuzzer's output.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  static const char* const kOptions[] = {"--lzh", "--zip", "--arc"};
  const char* option = kOptions[data[0] % 3];
  auto& drive = zepra::fuzz::Drive();
  drive.Write("IN.BIN", data + 1, size - 1);
  std::string program = "zepra-catalog";
  std::string host = drive.HostPath("IN.BIN");
  std::string opt = option;
  char* argv[] = {program.data(), opt.data(), host.data(), nullptr};
  zepra::sortMode = static_cast<zepra::SortMode>(1 + data[0] / 3 % 9);
  ZepraCatalogMain(3, argv);
  return 0;
}

// ImportSiblingConfig on any DORVEKV.CNF.
#include <cstddef>
#include <cstdint>

#include "app/sibling_config.h"
#include "fuzz/fuzz_drive.h"

// The import's outcome goes unchecked, so only a crash or abort inside a call shows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zepra::fuzz::Drive().Write("DORVEKV.CNF", data, size);
  zepra::ImportSiblingConfig("F:\\");
  return 0;
}

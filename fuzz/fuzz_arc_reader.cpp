// ReadArcDirectory on any bytes.
#include <cstddef>
#include <cstdint>

#include "catalog/readers.h"
#include "catalog/sorting.h"
#include "fuzz/fuzz_drive.h"
#include "fuzz/member_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = zepra::fuzz::Drive().Write("IN.ARC", data, size);
  // The order the rows end in varies with the input too.
  zepra::sortMode = static_cast<zepra::SortMode>(1 + size % 9);
  static zepra::MemberTable table;
  zepra::fuzz::CheckMemberTable(table, zepra::ReadArcDirectory(path, table));
  return 0;
}

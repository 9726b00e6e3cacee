// ReadZipDirectory on any bytes, then the stored directory and the command
// lines' member path of every row it filled.
#include <cstddef>
#include <cstdint>

#include "catalog/readers.h"
#include "catalog/sorting.h"
#include "fuzz/fuzz_drive.h"
#include "fuzz/member_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = zepra::fuzz::Drive().Write("IN.ZIP", data, size);
  // The order the rows end in varies with the input too.
  zepra::sortMode = static_cast<zepra::SortMode>(1 + size % 9);
  static zepra::MemberTable table;
  const int count = zepra::ReadZipDirectory(path, table);
  zepra::fuzz::CheckMemberTable(table, count);
  for (int i = 0; i < count; ++i) {
    zepra::ZipMemberDirectory(i, path, table);
    zepra::ZipMemberPath(i, path, table);
  }
  return 0;
}

// FullPath and NormalisePath on any typed path. The first byte picks the
// current drive (C: at the host's working directory, or F: inside a
// directory with a double-byte name, so relative paths meet a current
// directory that has a trail byte 5Ch).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_drive.h"
#include "picker/path_utils.h"
#include "platform/dos_dir.h"
#include "platform/dos_drives.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view input, const std::string& output) {
  std::fprintf(stderr, "%s: input %zu bytes, output \"%s\"\n", what, input.size(), output.c_str());
  std::abort();
}

void SetUp() {
  zepra::fuzz::Drive();
  // 表 is 95h 5Ch.
  zepra::dos::MakeDirectory("F:\\SUB");
  zepra::dos::MakeDirectory("F:\\SUB\\\x95\x5C");
  if (zepra::dos::SetCurrentDirectory("F:\\SUB\\\x95\x5C") != 0) {
    std::fprintf(stderr, "fuzz: cannot enter F:\\SUB\\\x95\x5C\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = (SetUp(), true);
  (void)ready;
  if (size == 0) return -1;
  zepra::dos::SelectDrive(data[0] & 1 ? 'F' : 'C');
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  // Empty, or drive letter, ':' and the path part, which starts with "\".
  const std::string full = zepra::FullPath(input);
  if (!full.empty() && (full.size() < 3 || full[1] != ':' || full[2] != '\\'))
    Fail("FullPath: not drive, colon, backslash", input, full);

  std::string output = "X:";
  zepra::NormalisePath(std::string("\\") + std::string(input), output);
  if (output.size() < 3 || output[2] != '\\') Fail("NormalisePath: no leading backslash", input, output);
  return 0;
}

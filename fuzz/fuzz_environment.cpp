// The environment the program and zepracmd read, on any values: the drive
// map (ZEPRA_DRIVES), the zone (TZ, as glibc reads it) and the state a
// parent hands its child (ZEPRA_CHILD_*). The input is cut at NUL bytes into
// the values, in that order. A local time stays a calendar time; a path
// through the map that takes hold maps back to a drive.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos_dir.h"
#include "platform/dos_drives.h"
#include "platform/dos_path.h"

namespace {
std::string startDir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) std::abort();
  startDir = cwd;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> values(1);
  for (std::size_t i = 0; i < size && values.size() <= 7; ++i) {
    if (data[i] == 0) {
      values.emplace_back();
    } else {
      values.back() += static_cast<char>(data[i]);
    }
  }
  values.resize(7);
  ::setenv("TZ", values[1].c_str(), 1);
  for (const std::int64_t t : {std::int64_t{0}, std::int64_t{0xFFFFFFFF}}) {
    const zepra::dos::LocalTime local = zepra::dos::LocalTimeOf(t);
    if (local.month < 1 || local.month > 12 || local.day < 1 || local.day > 31 || local.hour > 23 ||
        local.minute > 59 || local.second > 60) {
      std::fprintf(stderr, "local time %d-%d-%d %d:%d:%d\n", local.year, local.month, local.day, local.hour,
                   local.minute, local.second);
      std::abort();
    }
  }

  ::setenv("ZEPRA_DRIVES", values[0].c_str(), 1);
  const char* const kChild[] = {"ZEPRA_CHILD_DRIVES", "ZEPRA_CHILD_WORK_DRIVE", "ZEPRA_CHILD_DRIVE",
                                "ZEPRA_CHILD_CWD_C", "ZEPRA_CHILD_CWD_D"};
  for (std::size_t i = 0; i < 5; ++i) ::setenv(kChild[i], values[2 + i].c_str(), 1);
  for (const auto mode : {zepra::dos::DosLayerMode::Tool, zepra::dos::DosLayerMode::Child}) {
    if (zepra::dos::InitDosLayer(mode)) {
      for (const char* dos : {"C:\\", "D:\\A\\B.TXT", "..\\X", "A.TXT"}) {
        const std::string host = zepra::dos::HostPath(dos);
        if (!host.empty() && host[0] != '/') {
          std::fprintf(stderr, "%s maps to a relative host path %s\n", dos, host.c_str());
          std::abort();
        }
      }
      zepra::dos::DosPathOf("/");
      zepra::dos::DosPathOf(startDir);
      zepra::dos::ChildEnvironment();
      zepra::dos::DriveMapText();
    }
    // Taking a child's state moves the working directory; each run starts
    // from the same one.
    if (::chdir(startDir.c_str()) != 0) std::abort();
  }
  zepra::dos::SetDriveMap(values[0]);
  if (::chdir(startDir.c_str()) != 0) std::abort();
  return 0;
}

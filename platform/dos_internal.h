// Shared by the DOS layer's own files only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_drives.h"
#include "platform/dos_find.h"

namespace zepra::dos::detail {

struct Drive {
  bool mapped = false;
  std::string root;  // host directory, "/" or without trailing slash
  std::string cwd;   // DOS form, no leading backslash, "" at the root
};

struct Layer {
  bool initialised = false;
  DosLayerMode mode = DosLayerMode::Tool;
  std::array<Drive, 26> drives;
  char currentDrive = 'C';
  char workDrive = 0;
  std::string workHostDir;  // made by this run (Program mode), removed at exit
  int workOwnerPid = 0;     // only the process that made it removes it
};

// Set up in Tool mode on first use when nobody called InitDosLayer.
Layer& State();

inline int DriveIndex(char drive) {
  char up = (drive >= 'a' && drive <= 'z') ? char(drive - 32) : drive;
  return (up >= 'A' && up <= 'Z') ? up - 'A' : -1;
}

// A DOS path taken apart: the drive and the components from its root, with
// "." and ".." applied (never above the root) and empty components dropped.
struct DosParts {
  char drive = 0;  // upper case
  std::vector<std::string> components;
};
// nullopt when the drive is not mapped.
std::optional<DosParts> SplitDosPath(std::string_view dosPath);

// Components separated by single-byte '\' or '/'; double-byte characters
// (lead byte plus valid trail byte) are never cut.
std::vector<std::string> SplitComponents(std::string_view path, bool keepEmpty = false);

// The host path of parts; realNames gets the DOS names of the entries found
// (components as given where nothing exists). exists: every component found.
struct HostLookup {
  std::string host;
  std::vector<std::string> realNames;
  bool exists = true;
};
HostLookup ResolveHost(const DosParts& parts);

std::string JoinHost(std::string_view dir, std::string_view name);

// /proc, /sys, /dev, /run or below: the system attribute, so default tree
// scans pass over them.
bool IsPseudoFileSystem(std::string_view host);

// errno -> DOS error code.
int DosErrorOf(int hostErrno);

// Runs op (0 on success, else errno set) through the critical-error hook;
// returns 0 or a DOS error code.
template <typename Op>
int WithCriticalRetry(Op op, char drive, bool isWrite);

// The attributes find first shows for a host entry, plus what else it tells.
struct EntryFacts {
  bool ok = false;
  std::uint8_t attributes = 0;
  std::int64_t size = 0;
  std::int64_t mtime = 0;
  long mtimeNs = 0;
  bool isLink = false;
};
EntryFacts FactsOf(const std::string& hostPath, std::string_view dosName);

}  // namespace zepra::dos::detail

#include "platform/critical_error.h"

namespace zepra::dos::detail {
template <typename Op>
int WithCriticalRetry(Op op, char drive, bool isWrite) {
  for (;;) {
    int err = op();
    if (err == 0) return 0;
    int code = CriticalCodeOf(err);
    if (code < 0) return DosErrorOf(err);
    if (RaiseCriticalError(code, drive, isWrite) != CriticalAnswer::Retry) return DosErrorOf(err);
  }
}
}  // namespace zepra::dos::detail

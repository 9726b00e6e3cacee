// Find first / find next (DOS functions 4Eh, 4Fh) over host directories.
//
// Entries come sorted by DOS name (byte order), with "." and ".." first in
// every directory but a drive's root. Attributes as DOS would show them:
// directory 10h, archive 20h on regular files, read-only 01h when the file
// may not be written, hidden 02h for names beginning with '.', system 04h
// for special files and the pseudo file systems (/proc, /sys, /dev, /run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zepra::dos {

constexpr std::uint8_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04,
                       kAttrVolume = 0x08, kAttrDirectory = 0x10, kAttrArchive = 0x20;

// DOS error codes the layer reports.
constexpr int kErrNone = 0, kErrInvalidFunction = 1, kErrFileNotFound = 2, kErrPathNotFound = 3,
              kErrTooManyOpen = 4, kErrAccessDenied = 5, kErrInvalidDrive = 15,
              kErrCurrentDirectory = 16, kErrNotSameDevice = 17, kErrNoMoreFiles = 18,
              kErrFileExists = 80;

struct FindEntry {
  std::string name;  // DOS name (code page 932 bytes)
  std::uint8_t attributes = 0;
  std::uint16_t time = 0;  // DOS packed time of the modification time
  std::uint16_t date = 0;  // DOS packed date
  std::int64_t size = 0;
  bool isLink = false;  // a symbolic link: scans never recurse into it
};

// The find state (the DTA) and the entry found last.
struct FindData {
  FindEntry entry;
  std::vector<FindEntry> pending;  // the matches still to come, in order
  std::size_t next = 0;
};

// pattern: a DOS path whose last component may hold '*' and '?' ("*.*"
// matches every name). Hidden, system and directory entries come only when
// their bit is in attributeMask; plain files always. Returns 0 with
// data.entry set, 2 when nothing matches, 3 when the directory is missing.
int FindFirst(std::string_view pattern, std::uint8_t attributeMask, FindData& data);
// 0 with data.entry set, or 18 when there are no more.
int FindNext(FindData& data);

// Whether a DOS name matches a DOS wildcard pattern, ASCII letters without
// regard to case, double-byte characters whole.
bool MatchesDosPattern(std::string_view name, std::string_view pattern);

}  // namespace zepra::dos

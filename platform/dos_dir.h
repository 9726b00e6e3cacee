// Directory and file-entry services: make/remove directory (39h, 3Ah),
// delete (41h), rename (56h), attributes (43h), time stamps (57h), and the
// full-resolution change check.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zepra::dos {

// Each returns 0 or a DOS error code (see dos_find.h).
int MakeDirectory(std::string_view dosPath);
int RemoveDirectory(std::string_view dosPath);  // empty directories only
int DeleteFile(std::string_view dosPath);       // a symbolic link itself, never its target
int RenameFile(std::string_view fromDosPath, std::string_view toDosPath);  // same drive, no overwrite
// Renames a file over another one in the same directory (the old one
// goes, in one step); a directory in the way is never replaced.
int ReplaceFile(std::string_view fromDosPath, std::string_view toDosPath);
// Adds the owner's write bit.
int MakeWritable(std::string_view dosPath);

// Function 4300h: the attribute byte as find first shows it, or nullopt.
std::optional<std::uint8_t> GetFileAttributes(std::string_view dosPath);
// Function 4301h: only read-only takes effect (set: no write bits; clear:
// the owner's write bit).
int SetFileAttributes(std::string_view dosPath, std::uint8_t attributes);

bool FileExists(std::string_view dosPath);       // a regular file (links followed)
bool DirectoryExists(std::string_view dosPath);  // a directory (links followed)
// Whether the entry a DOS path names is itself a symbolic link. Two host
// names may share one DOS name (U+301C and U+FF5E both become 8160h), so
// the entry a path names need not be the one find first reported.
bool IsSymbolicLink(std::string_view dosPath);

// The DOS 2-second stamp of the modification time (local time).
struct DosStamp {
  std::uint16_t time = 0;  // hours << 11 | minutes << 5 | seconds / 2
  std::uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
  bool operator==(const DosStamp&) const = default;
};
std::optional<DosStamp> GetFileStamp(std::string_view dosPath);
DosStamp DosStampOf(std::int64_t unixSeconds);

// A Unix time in the host's local time, as every Linux program has it: TZ
// as glibc reads it (Olson names, "UTC", the standard form "JST-9"), else
// /etc/localtime. Month 1-12.
struct LocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
LocalTime LocalTimeOf(std::int64_t unixSeconds);

// What must stay equal for a file to count as unchanged: the modification
// time at full resolution and the size (a change inside one 2-second DOS
// step is never missed).
struct ChangeStamp {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  std::int64_t size = -1;
  bool operator==(const ChangeStamp&) const = default;
};
// nullopt when the file does not exist.
std::optional<ChangeStamp> GetChangeStamp(std::string_view dosPath);

}  // namespace zepra::dos

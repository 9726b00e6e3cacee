// Whole-file reads and writes on host paths, temporary directories and time
// stamps: what the stand-ins need around the archive bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/little_endian.h"
#include "text/crc.h"

namespace zepra::cmd {

using Bytes = std::vector<unsigned char>;

// Regular files only: a directory, FIFO or device is refused (why says
// which) without blocking.
bool ReadHostFile(const std::string& hostPath, Bytes& out, std::string* why = nullptr);
// Empty for a regular file or a missing one; else why it is not a file.
std::string NotAFileReason(const std::string& hostPath);
// Written beside the target and renamed over it, so a failure leaves the old
// file as it was.
// Writes all of data to fd, going on after interruptions; 0, or the errno
// that stopped it (ENOSPC when the file system took nothing).
int WriteAll(int fd, const void* data, std::size_t size);

bool WriteHostFileReplacing(const std::string& hostPath, const Bytes& bytes, bool throughLink = true);
// Why the last WriteHostFileReplacing failed, for a message ("disk full", ...).
std::string LastWriteFailure();

// An owned file descriptor, closed at destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.Release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
      Reset();
      fd_ = o.Release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset();

 private:
  int fd_ = -1;
};

// The directory below base reached through the host names in components,
// each opened relative to the one before and never through a link (made
// when missing and make is set). Not ok with errno set when a component is
// a link (ELOOP), not a directory (ENOTDIR) or cannot be made.
UniqueFd OpenDirectoryBelow(int base, const std::vector<std::string>& components, bool make);

// An exclusive lock for a rewrite's whole read-modify-write, taken before
// the archive is read: two runs on one archive take turns, and each reads
// what the other left. It is on the file the name leads to (through a link,
// its target); when that file was replaced or removed while waiting, it is
// taken again on what is there now, and while there is no file, on its
// directory. Without a file that can be read nothing is locked: the read
// says why.
class ArchiveLock {
 public:
  explicit ArchiveLock(const std::string& hostPath);
  bool held() const { return fd_.ok(); }

 private:
  UniqueFd fd_;
};

// The file a rewrite of hostPath replaces: the name's own file, or through
// a link, its target.
std::filesystem::path RewriteTarget(const std::string& hostPath);

// A private directory beside the file a rewrite replaces, on its file
// system, so that a tool writes the new form there and it is renamed into
// place instead of copied. It is locked for its owner's life: one that can
// be locked was left by a killed run and is removed when the next rewrite
// of that file makes its own. Removed with everything in it at destruction.
class RewriteDir {
 public:
  explicit RewriteDir(const std::string& hostPath);
  ~RewriteDir();
  RewriteDir(const RewriteDir&) = delete;
  RewriteDir& operator=(const RewriteDir&) = delete;
  bool ok() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  UniqueFd lock_;
};

// Renames made (in the target's directory) over hostPath's file as
// WriteHostFileReplacing replaces it: through a link, the target; the old
// file's permissions kept; a file the user may not write is not replaced.
// The old file may be left under made's name. False (LastWriteFailure
// says why) leaves both files as they were.
bool RenameReplacing(const std::filesystem::path& made, const std::string& hostPath);

// A fresh private directory, removed with everything in it at destruction.
// It holds a marker, locked for the owner's life, that tells a later run
// whether the owner is gone (SweepDeadTempDirs).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  bool ok() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  UniqueFd owner_;
};

// Removes the temporary directories runs that were killed left behind: only
// those whose marker this run can lock, so their owner is provably gone.
void SweepDeadTempDirs();

// Modification time in Unix seconds; -1 when the file is missing.
std::int64_t HostMtime(const std::string& hostPath);
void SetHostMtime(const std::string& hostPath, std::int64_t unixSeconds);
// DOS packed stamps (local time) both ways.
std::int64_t UnixFromDos(std::uint16_t date, std::uint16_t time);
void DosFromUnix(std::int64_t unixSeconds, std::uint16_t& date, std::uint16_t& time);

// The archives' little-endian fields (formats/little_endian.h) under the
// names the stand-ins use.
inline std::uint16_t Get16(const unsigned char* p) { return Le16(p); }
inline std::uint32_t Get32(const unsigned char* p) { return Le32(p); }
inline void Put16(unsigned char* p, std::uint32_t v) { PutLe16(p, v); }
inline void Put32(unsigned char* p, std::uint32_t v) { PutLe32(p, v); }

using zepra::Crc16;
using zepra::Crc32;

}  // namespace zepra::cmd

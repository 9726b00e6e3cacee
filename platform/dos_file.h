// DOS file handles (functions 3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h) over host files.
// Paths are DOS paths in code page 932; the drive map turns them into host
// paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zepra::dos {

enum class OpenMode { Read, Write, ReadWrite };
enum class SeekFrom { Start = 0, Current = 1, End = 2 };

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // A File that is not IsOpen() on failure; LastError() tells why. Errors
  // DOS reports as critical go through the critical-error hook first.
  static File Open(std::string_view dosPath, OpenMode mode = OpenMode::Read);
  // For reading, and only a regular file: a pipe, device or directory fails
  // at once (access denied) instead of blocking or being read.
  static File OpenRegular(std::string_view dosPath);
  // Create or truncate (function 3Ch).
  static File Create(std::string_view dosPath);
  // Create a file that must not exist yet (never through a link).
  static File CreateNew(std::string_view dosPath);

  bool IsOpen() const { return fd_ >= 0; }
  // Bytes transferred, 0 at the end, -1 on error.
  std::int64_t Read(void* buffer, std::size_t count);
  std::int64_t Write(const void* buffer, std::size_t count);
  // The new position, or -1.
  std::int64_t Seek(std::int64_t offset, SeekFrom from = SeekFrom::Start);
  std::int64_t Size() const;
  // Writes the file's data through to the disk; false when that failed.
  bool Sync();
  void Close();
  // An advisory lock held until the file is closed or the process ends
  // (the share modes of DOS 3): false only when another opening holds it.
  bool TryLockExclusive();

  // The DOS error code of the last Open or Create that failed on this
  // thread (2 file not found, 3 path not found, 5 access denied, ...).
  static int LastError();

 private:
  File(int fd, char drive) : fd_(fd), drive_(drive) {}
  int fd_ = -1;
  char drive_ = 0;  // for the critical-error hook
};

}  // namespace zepra::dos

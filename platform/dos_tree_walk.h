// The directory walk under a tree scan: what repeated find first / find
// next with the directory bit would report, read through open directory
// handles so that a deep scan never looks a path up again.
//
// Subdirectories come as find first gives them: sorted by DOS name, with
// hidden (dot names) and system (pseudo file systems) left out unless their
// bit is in the mask. A link to a directory is reported with isLink set and
// can never be opened as a subdirectory, so a walk never leaves the tree and
// never loops.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zepra::dos {

struct SubdirEntry {
  std::string name;      // DOS name (code page 932 bytes)
  std::string hostName;  // the host entry it stands for
  std::uint8_t attributes = 0;
  bool isLink = false;
};

class DirectoryHandle {
 public:
  DirectoryHandle() = default;
  ~DirectoryHandle();
  DirectoryHandle(DirectoryHandle&& other) noexcept;
  DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  // The directory a DOS path names (a drive root such as "C:\"); not open
  // when it is missing or the drive is not mapped.
  static DirectoryHandle Open(std::string_view dosPath);
  bool IsOpen() const { return fd_ >= 0; }

  // Reads the whole directory. onEntry runs once for every entry read
  // (files too); when it returns false the reading stops and so does this
  // call, with false. subdirs gets the subdirectories the mask admits (its
  // directory bit is taken as set), sorted by DOS name, "." and ".." never.
  template <typename OnEntry>
  bool ReadSubdirectories(std::uint8_t attributeMask, std::vector<SubdirEntry>& subdirs, OnEntry&& onEntry) {
    return Read(attributeMask, subdirs, &onEntry, [](void* f) { return (*static_cast<OnEntry*>(f))(); });
  }

  // A subdirectory reported by ReadSubdirectories; never opens a link.
  DirectoryHandle OpenSubdirectory(const SubdirEntry& entry) const;

 private:
  DirectoryHandle(int fd, std::string host) : fd_(fd), host_(std::move(host)) {}
  bool Read(std::uint8_t attributeMask, std::vector<SubdirEntry>& subdirs, void* context, bool (*onEntry)(void*));
  int fd_ = -1;
  std::string host_;  // its host path, for the pseudo file system test
};

}  // namespace zepra::dos

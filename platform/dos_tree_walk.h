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

#include "platform/dos_find.h"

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

// The files of one directory as find first with a mask reports them
// (directories never), for a glance at a directory of any size. The host
// directory is read a piece at a time (ReadMore), and only the entries
// handed out by First are looked at further (stat): what d_type and the
// name tell decides the rest. Order: the names as shown (ShownName), upper
// case or lower case, then the DOS names. Case twins get their names by
// AssignDosNames once the whole directory is read (a first look names them
// by the plain rule).
class FileNameReader {
 public:
  // Bytes of host directory entries a first look reads (some 30 names)
  // and a read on (some 1,000).
  static constexpr std::size_t kFirstLook = 1024, kReadOn = 32 * 1024;

  FileNameReader() = default;
  ~FileNameReader();
  FileNameReader(FileNameReader&& other) noexcept;
  FileNameReader& operator=(FileNameReader&& other) noexcept;
  FileNameReader(const FileNameReader&) = delete;
  FileNameReader& operator=(const FileNameReader&) = delete;

  // The directory a DOS path names; not open when it is missing. keep:
  // the most entries First and Glance will be asked for; no more than a
  // few times that many names are held, whatever the directory's size.
  static FileNameReader Open(std::string_view dosPath, std::uint8_t attributeMask, bool lowerCaseOrder = false,
                             std::size_t keep = 256);
  bool IsOpen() const { return fd_ >= 0; }

  // One host read of at most bytes (up to kReadOn); false once the whole
  // directory has been read.
  bool ReadMore(std::size_t bytes = kReadOn);
  bool Complete() const { return ended_; }
  // The names read so far that the list may show.
  std::size_t CountRead() const { return counted_; }

  // The first count entries in order among the names read so far, without
  // a stat: the attributes are what the type and the name tell (a link
  // counts as a file, read-only is not known).
  std::vector<FindEntry> Glance(std::size_t count);

  // The first count entries in order among the names read so far: the
  // directory's first ones once it is Complete.
  std::vector<FindEntry> First(std::size_t count);

 private:
  struct Candidate {
    std::string key;  // the shown name, in the order's case
    std::string dosName;
    std::string hostName;
    std::uint8_t attributes = 0;  // as far as the type and the name tell
  };
  void Consider(std::string_view hostName, unsigned char type, std::string dosName);
  void Trim();
  void Sort();
  void NameTwins();
  bool Admit(const Candidate& c, FindEntry& entry) const;

  int fd_ = -1;
  std::string host_;
  std::uint8_t mask_ = 0;
  bool lowerCase_ = false;
  bool allSystem_ = false;
  bool ended_ = false;
  std::size_t keep_ = 256;
  std::vector<Candidate> read_;  // the first ones in order, at most 2 x keep_ + one read's
  std::size_t counted_ = 0;
  std::size_t sorted_ = 0;  // read_ is in order up to here
  // A hash of every entry's upper-case DOS name: case twins show as equal
  // hashes, and only then is the directory read again with its names whole.
  std::vector<std::size_t> nameHashes_;
  bool twinsNamed_ = false;
};

}  // namespace zepra::dos

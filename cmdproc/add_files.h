// The files a move or add command names: typed DOS paths (wildcards and,
// with recursion, directories) turned into host files and the names they
// are stored under.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zepra::cmd {

struct AddFile {
  std::string hostPath;
  std::string storedDos;  // "DIR\\NAME", or the name alone without directories
  std::int64_t mtime = 0;
  // A move takes the file itself, never what a link under its name leads
  // to (it removes it afterwards).
  bool follow = true;
  // The file ReadSource read, for RemoveSource.
  mutable std::uint64_t device = 0, inode = 0;
};

// A file's content, reached through handles: the directories below the
// line's current directory are opened without following links, and so is
// the file itself unless it may be followed. False when it is not a
// regular file there (why says why).
bool ReadSource(const AddFile& f, std::vector<unsigned char>& out, std::string* why = nullptr);
// A moved file goes, reached the same way, only while it is still the file
// that was read.
void RemoveSource(const AddFile& f);

// False with a message (through Complain) for a name that matches no file
// or would be stored outside the archive's tree ("..").
// Names a move or add takes from the disk lie inside the directory the line
// runs in: empty when word does, else why not (a drive, a leading '\\' or
// '/', ".."). withDrive allows the one full form the ARC move-back writes,
// "D:\\DIR\\NAME", still without "..".
std::string OutsideReason(std::string_view word, bool withDrive = false);
// Complains about each word OutsideReason refuses; true when none was.
bool AllInside(std::string_view tool, const std::vector<std::string>& words, bool withDrive = false);

bool CollectFiles(std::string_view tool, const std::vector<std::string>& words, bool keepDirs, bool recurse,
                  std::vector<AddFile>& out);


}  // namespace zepra::cmd

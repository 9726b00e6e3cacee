#include "state/archive_stack.h"

#include "state/break_handling.h"
#include "platform/dos_dir.h"
#include "platform/dos_find.h"
#include "text/sjis.h"

namespace zepra {

ArchiveStack archiveStack;
std::string WorkDir;

namespace {

constexpr std::uint8_t kAllEntries = 0x37;  // read-only, hidden, system, directory, archive

bool HasSeparator(std::string_view name) {
  return LastSjisChar(name, '\\') != std::string_view::npos || LastSjisChar(name, '/') != std::string_view::npos;
}

// Deletes everything the pattern matches, directories with their contents.
bool DeleteByPattern(const std::string& pattern) {
  dos::FindData found;
  for (int r = dos::FindFirst(pattern, kAllEntries, found); r == 0; r = dos::FindNext(found)) {
    std::string name = found.entry.name;
    if (!name.empty() && name[0] == '\x05') name[0] = '\xE5';
    const bool directory = (found.entry.attributes & dos::kAttrDirectory) != 0;
    // Only "." and ".." are passed over: host directories may well begin
    // with a dot, and they must go with the rest.
    if (directory && (name == "." || name == "..")) continue;
    // A host name holding a separator cannot be named by a DOS path.
    if (HasSeparator(name)) return false;
    std::string path = pattern;
    ReplaceFileName(path, name);
    if (found.entry.isLink) {
      // The link goes, never what it points to.
      if (dos::DeleteFile(path) != 0) return false;
    } else if (directory) {
      // The name may lead to a link sharing it: never walk through one.
      if (dos::IsSymbolicLink(path)) return false;
      // A read-only directory must not keep its files: DOS would delete them.
      dos::MakeWritable(path);
      if (!DeleteByPattern(path + "\\*.*")) return false;
      if (dos::RemoveDirectory(path) != 0) return false;
    } else {
      if (!dos::IsSymbolicLink(path)) dos::MakeWritable(path);
      if (dos::DeleteFile(path) != 0) return false;
    }
  }
  return true;
}

}  // namespace

std::string BuildWorkDir(std::string_view tmpValue, std::string_view startDir) {
  char drive = (tmpValue.size() >= 2 && tmpValue[1] == ':') ? tmpValue[0] : (startDir.empty() ? 'C' : startDir[0]);
  std::string dir(1, drive);
  dir += ':';
  dir += kWorkDirName;
  dir += '\\';
  return StrUpperSjis(dir);
}

bool RemoveTree(std::string_view workDirPath) {
  std::string path(workDirPath);
  while (path.size() > 3 && LastSjisChar(path, '\\') == path.size() - 1) path.pop_back();
  SuspendDirWatch(0);
  bool ok = DeleteByPattern(path);
  SuspendDirWatch(1);
  return ok;
}

}  // namespace zepra

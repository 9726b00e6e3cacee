// Paths the stand-ins handle: DOS paths typed on a command line, and the
// stored names of archive members, which are outside input and are checked
// before anything is written under them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/sjis.h"

namespace zepra::cmd {

using zepra::IsSjisPair;
using zepra::EndsWithSeparator;
using zepra::LastComponent;

// A DOS path made absolute against the current drive and its current
// directory: "D:\\A\\B" (a drive's root is "D:\\"). "." and ".." components
// are resolved; ".." never climbs above the root.
std::string AbsoluteDosPath(std::string_view dosPath);
// The host path of a DOS path (through the drive map); empty when its drive
// is not mapped.
std::string HostPathOf(std::string_view dosPath);
// The host path of an archive named on a command line: a name that is not
// there and has no extension gets ext (".LZH", ".ZIP", ".ARC"), as the DOS
// archivers add theirs, whether or not that file is there yet (a new one is
// made under it).
std::string ArchiveHostPath(const std::string& dos, const char* ext);
// DOS path + "\\" + relative DOS path, without doubling the backslash.
std::string JoinDosPath(std::string_view base, std::string_view relative);

// "D:" alone.
bool IsBareDrive(std::string_view text);
// A destination word: ends in a separator or is a bare drive.
bool IsDestinationWord(std::string_view text);

// Splits at single-byte '\\' and '/', and at FFh when ffSeparates (LZH
// directory fields). Empty components are dropped; absolute is set when the
// text began with a separator.
struct MemberPath {
  std::vector<std::string> components;
  bool absolute = false;
};
MemberPath SplitMemberPath(std::string_view stored, bool ffSeparates = false);

// Empty when a member may be written under its destination; otherwise the
// reason it is refused (absolute name, "..", a drive letter, no name).
std::string RefusalReason(const MemberPath& path);

// Components joined by '\\'.
std::string DosForm(const std::vector<std::string>& components);

}  // namespace zepra::cmd

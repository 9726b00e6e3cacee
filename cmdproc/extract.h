// Writing members out: the destination that keeps every member inside it,
// and the decoders (libarchive for LZH and ZIP, nomarch or arc for ARC).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cmdproc/arc_archive.h"
#include "cmdproc/host_files.h"
#include "cmdproc/lzh_archive.h"
#include "cmdproc/zip_archive.h"
#include "platform/dos_path.h"

namespace zepra::cmd {

class Destination;

// Where a member is written: its directory, as host names below the
// destination's root, and its name there. The directory is walked afresh
// from the root's handle, never through a link, each time the member is
// written, so a link that appears under the destination meanwhile is
// refused instead of followed.
struct Target {
  const Destination* dest = nullptr;
  std::vector<std::string> dir;
  std::string name;
  std::string hostPath;  // for messages and stamps only
  bool empty() const { return name.empty(); }
};

class Destination {
 public:
  // destDos: a directory (with or without trailing backslash) or a bare
  // drive; it is made when missing.
  bool Open(std::string_view destDos, std::string& error);
  // Where a member stored as components is written, with its parent
  // directories made; empty with error set when it would leave the
  // destination or cannot be made.
  Target Prepare(const std::vector<std::string>& components, std::string& error);
  // The same for components that are host names already (UTF-8 names).
  Target PrepareHost(const std::vector<std::string>& hostComponents, std::string& error);
  // A stored directory entry.
  bool MakeDirectory(const std::vector<std::string>& components, std::string& error);
  bool MakeHostDirectory(const std::vector<std::string>& hostComponents, std::string& error);
  // The handle of a target's directory, walked from the root; not ok with
  // error set when the way holds a link or is no directory.
  UniqueFd OpenDirectory(const std::vector<std::string>& hostDir, bool make, std::string& error) const;
  const std::string& dos() const { return dos_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  // The host names of the DOS directory below the destination, made and
  // checked on the way.
  bool Directory(const std::vector<std::string>& components, bool hostNames, std::vector<std::string>& hostDir,
                 std::string& error);
  Target Place(const std::vector<std::string>& components, bool hostNames, std::string& error);
  // The host name of a DOS name in a directory: an existing entry of that
  // DOS name without regard to case, else the name rule's.
  std::string EntryName(int dirFd, const std::string& key, const std::string& dosName);
  std::string dos_;
  std::filesystem::path root_;  // canonical host path
  UniqueFd rootFd_;
  // Per directory below the root, the names of its entries (read once).
  std::map<std::string, zepra::dos::EntryIndex> listings_;
};

// The start every extraction shares: the patterns of the named members (all
// of them when none is named) and the destination (the current directory
// when none is given). False after a message.
bool BeginExtraction(std::string_view tool, const std::vector<std::string>& names, const std::string& destination,
                     std::vector<std::string>& patterns, Destination& dest);

// Each writes the member's content to its target (through a temporary file
// beside it, renamed into place), checks it against the member's CRC and
// size, and gives it the member's time. Nothing is left under the name of a
// member that fails.
bool ExtractLzhMember(const LzhArchive& archive, const LzhMember& member, const Target& target,
                      std::string& error);

struct ExtractJob {
  std::size_t index;     // in the archive's members or entries
  Target target;
  std::string line;      // printed when the member is out (progress.h)
};
using Failures = std::vector<std::pair<std::size_t, std::string>>;  // job index, message

// All jobs with one run of the decoder (nomarch, else arc) in a private
// directory inside the destination.
void ExtractArcMembers(const ArcArchive& archive, const std::string& hostArchive,
                       const std::filesystem::path& scratchParent, const std::vector<ExtractJob>& jobs,
                       Failures& failed);

// Each entry decoded from its own local header, found by the central
// entry's offset.
void ExtractZipEntries(ByteSource& in, const ZipArchive& archive, const std::vector<ExtractJob>& jobs,
                       Failures& failed);

}  // namespace zepra::cmd

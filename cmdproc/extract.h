// Writing members out: the destination that keeps every member inside it,
// and the decoders (libarchive for LZH and ZIP, nomarch or arc for ARC).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cmdproc/arc_archive.h"
#include "cmdproc/lzh_archive.h"
#include "cmdproc/zip_archive.h"

namespace zepra::cmd {

class Destination {
 public:
  // destDos: a directory (with or without trailing backslash) or a bare
  // drive; it is made when missing.
  bool Open(std::string_view destDos, std::string& error);
  // The host path a member stored as components is written to, with its
  // parent directories made; empty with error set when it would leave the
  // destination.
  std::string Prepare(const std::vector<std::string>& components, std::string& error);
  // A stored directory entry.
  bool MakeDirectory(const std::vector<std::string>& components, std::string& error);
  const std::string& dos() const { return dos_; }

 private:
  bool Inside(const std::filesystem::path& hostPath) const;
  std::string dos_;
  std::filesystem::path root_;  // canonical host path
};

// The start every extraction shares: the patterns of the named members (all
// of them when none is named) and the destination (the current directory
// when none is given). False after a message.
bool BeginExtraction(std::string_view tool, const std::vector<std::string>& names, const std::string& destination,
                     std::vector<std::string>& patterns, Destination& dest);

// Each writes the member's content to hostPath (through a temporary file
// beside it, renamed into place) and gives it the member's time.
bool ExtractLzhMember(const LzhArchive& archive, const LzhMember& member, const std::string& hostPath,
                      std::string& error);
bool ExtractArcMember(const ArcArchive& archive, const ArcMember& member, const std::string& hostPath,
                      std::string& error);

struct ZipJob {
  std::size_t index;     // in ZipArchive::entries
  std::string hostPath;
};
// Runs the jobs in one pass over the archive; failed holds the indices
// (into jobs) that failed with their messages.
void ExtractZipEntries(const std::string& hostArchive, const ZipArchive& archive, const std::vector<ZipJob>& jobs,
                       std::vector<std::pair<std::size_t, std::string>>& failed);

}  // namespace zepra::cmd

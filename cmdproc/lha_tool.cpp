/*
 * Carries out LHA-style command lines on .LZH archives. RunLha turns the words into an LhaRequest
 * and hands it to one handler per command; the handlers load the archive's headers with
 * LoadArchive, and those that work on chosen members get their indices from Select. Delete, Add
 * and MakeSelfExtracting take an ArchiveLock before loading, refuse a truncated archive, build the
 * complete new file in memory and write it in one replacing step. Compression is left to the jlha
 * program. SelfExtract stands apart: it takes host paths and unpacks a whole archive without a
 * request. As a rule 0 means success, 1 a partial result and 2 that the command could not be
 * carried out.
 */
#include "cmdproc/lha_tool.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include "cmdproc/add_files.h"
#include "cmdproc/archive_file.h"
#include "cmdproc/command_line.h"
#include "cmdproc/extract.h"
#include "cmdproc/host_exec.h"
#include "cmdproc/lzh_archive.h"
#include "cmdproc/member_path.h"
#include "cmdproc/member_test.h"
#include "cmdproc/progress.h"
#include "cmdproc/replace_question.h"
#include "cmdproc/selection.h"
#include "platform/dos_path.h"

namespace zepra::cmd {

namespace fs = std::filesystem;

namespace {

// One parsed command line. A command of 0 means that no command word has been seen yet; otherwise
// it holds the letter in lower case. An empty destination means none was given, and names may be
// empty, which the handlers treat differently: List shows everything, Delete refuses.
struct LhaRequest {
  char command = 0;
  Switches switches;
  std::string archiveDos;
  std::string destination;  // e, x, s, and the base directory of a, m, u
  std::vector<std::string> names;
};

// A host file as a message names it: as it is on the disk, never in its
// upper-cased DOS form (in code page 932, as Say and Complain take text).
std::string HostShown(const std::string& host) { return dos::DosNameOf(host); }

// Only the headers are read; members are read as they are needed.
bool LoadArchive(const std::string& tool, const std::string& host, bool mayBeMissing, LzhArchive& archive) {
  // Held by a shared pointer because members are read after this function has returned, through
  // archive.source.
  auto file = std::make_shared<ArchiveFile>();
  std::error_code ec;
  if (!fs::exists(host, ec)) {
    // This case comes before mayBeMissing: exists() also returns false here, and Add would
    // otherwise take an over-long path for a new, empty archive.
    if (ec == std::errc::filename_too_long) {
      Complain(tool, HostShown(host) + ": the path is too long");
      return false;
    }
    // A missing archive becomes one with no members. It still gets an empty source, since Rebuilt
    // dereferences archive.source whether or not there was a file.
    if (mayBeMissing) {
      archive = LzhArchive{};
      archive.source = std::make_shared<OwnedBytes>(Bytes{});
      return true;
    }
    Complain(tool, "archive not found: " + HostShown(host));
    return false;
  }
  std::string error;
  if (!file->Open(host, &error) || !ParseLzh(file, archive, error)) {
    Complain(tool, HostShown(host) + ": " + (error.empty() ? "cannot read" : error));
    return false;
  }
  // Truncation is reported but still counts as loaded, so the members before the cut can be
  // listed, tested and extracted. Callers that rewrite the archive must call RefuseTruncated, and
  // the others turn the flag into a failing status.
  if (archive.truncated) Complain(tool, HostShown(host) + ": the archive is cut short after member " +
                                            std::to_string(archive.members.size()));
  return true;
}

// Rewriting a damaged archive would drop what follows the damage.
bool RefuseTruncated(const std::string& tool, const LzhArchive& archive) {
  // True tells the caller to stop; the complaint has then already been made.
  if (!archive.truncated) return false;
  Complain(tool, "a damaged archive is not changed");
  return true;
}

// Returns the indices of the members that the patterns pick, in ascending order; Delete depends on
// that order when it walks members and picks side by side. The use object is passed by reference
// because callers ask it for unused patterns afterwards, so ReportUnused belongs after this call.
std::vector<std::size_t> Select(const LzhArchive& archive, PatternUse& use, bool fullPath) {
  std::vector<std::string> paths;
  for (const LzhMember& m : archive.members) paths.push_back(m.DosPath());
  const std::vector<bool> named = use.Pick(
      paths.size(), [&](std::size_t i, const std::string& p) { return MatchesMember(paths[i], p, fullPath); },
      [&](std::size_t i, const std::string& p) { return NamesExactly(paths[i], p, fullPath); });
  std::vector<std::size_t> picked;
  for (std::size_t i = 0; i < named.size(); ++i)
    if (named[i]) picked.push_back(i);
  return picked;
}

// Handles e and x. A member that is refused or fails sets the status to 1 and the loop goes on
// with the next one, while trouble before the loop, such as an unreadable archive, gives 2.
int Extract(const std::string& tool, const LhaRequest& req) {
  LzhArchive archive;
  if (!LoadArchive(tool, ArchiveHostPath(req.archiveDos, ".LZH"), false, archive)) return 2;
  std::vector<std::string> patterns;
  Destination dest;
  if (!BeginExtraction(tool, req.names, req.destination, patterns, dest)) return 2;
  std::string error;
  // The command letter sets the default and the x switch overrides it: e with a nonzero value
  // keeps directories, and x with the value 0 drops them.
  bool withDirs = req.command == 'x';
  if (req.switches.has('x')) withDirs = req.switches.value('x') != 0;
  bool fullPath = req.switches.has('p');
  // LHA asked before replacing a file unless told -m1.
  ReplaceQuestion replace(tool, !(req.switches.has('m') && req.switches.value('m') == 1));
  PatternUse use(patterns);
  std::vector<std::size_t> picked = Select(archive, use, fullPath);
  int status = use.ReportUnused(tool) ? 0 : 1;
  if (picked.empty()) return 1;
  for (std::size_t i : picked) {
    const LzhMember& m = archive.members[i];
    std::string shown = m.DosPath();
    if (m.isLink) {
      Complain(tool, shown + ": refused (link)");
      status = 1;
      continue;
    }
    // Without stored directories there is nothing to create for a directory member, and one with
    // an empty path has no name to create. Neither counts as a failure.
    if (m.isDirectory && (!withDirs || m.path.components.empty())) continue;
    MemberPath used = m.path;
    // Flattening keeps the last component: \A\B\C.TXT becomes C.TXT and is no longer absolute. It
    // must come before RefusalReason, which has to judge the path that will be written and not the
    // stored one.
    if (!withDirs && !used.components.empty()) {
      used.components.erase(used.components.begin(), used.components.end() - 1);
      used.absolute = false;
    }
    std::string why = RefusalReason(used);
    if (!why.empty()) {
      Complain(tool, shown + ": refused (" + why + ")");
      status = 1;
      continue;
    }
    if (m.isDirectory) {
      if (!dest.MakeDirectory(used.components, error)) {
        Complain(tool, shown + ": " + error);
        status = 1;
      }
      continue;
    }
    // Interrupts are honoured between members, before the next target is prepared.
    ThrowIfInterrupted();
    // An empty target means that Prepare failed and error says why. The replace question is then
    // skipped and the failure branch below reports it. A file the user declines to replace is
    // passed over without changing the status.
    Target target = dest.Prepare(used.components, error);
    if (!target.empty() && !replace.MayWrite(target.hostPath, DosForm(used.components))) continue;
    MemberProgress progress("Melting  " + DosForm(used.components), m.originalSize);
    if (target.empty() || !ExtractLzhMember(archive, m, target, error)) {
      progress.Failed();
      Complain(tool, shown + ": " + error);
      status = 1;
      continue;
    }
    progress.Done();
  }
  // A cut archive gives 1 even when each picked member came out well, because members after the
  // cut may be lacking.
  return archive.truncated ? 1 : status;
}

// t: every member decoded and checked as e decodes it, nothing written
// where the user sees it.
int Test(const std::string& tool, const LhaRequest& req) {
  LzhArchive archive;
  if (!LoadArchive(tool, ArchiveHostPath(req.archiveDos, ".LZH"), false, archive)) return 2;
  std::vector<std::string> patterns;
  if (!CommandPatterns(tool, req.names, patterns)) return 2;
  std::string error;
  TestScratch scratch;
  if (!scratch.Open(tool)) return 2;
  PatternUse use(patterns);
  const std::vector<std::size_t> picked = Select(archive, use, req.switches.has('p'));
  const bool allNamed = use.ReportUnused(tool);
  TestTally tally;
  for (std::size_t i : picked) {
    const LzhMember& m = archive.members[i];
    // Directories and links carry no data to decode, so they count as neither good nor bad.
    if (m.isDirectory) continue;
    const std::string shown = m.DosPath();
    if (m.isLink) {
      Say(shown + ": a link, nothing to test");
      continue;
    }
    ThrowIfInterrupted();
    // The scratch file is placed by member index, so the stored path plays no part in where the
    // decoded data goes. That is why no RefusalReason check is needed here, unlike in Extract.
    Target target = scratch.Place(i, error);
    MemberProgress progress("Testing  " + shown, m.originalSize);
    if (target.empty() || !ExtractLzhMember(archive, m, target, error)) {
      progress.Failed();
      Complain(tool, shown + ": " + error);
      ++tally.bad;
    } else {
      progress.Done();
      ++tally.good;
    }
    scratch.Drop(target);
  }
  // What follows the damage of a cut archive is never seen: it fails.
  if (archive.truncated) ++tally.bad;
  tally.Report(req.archiveDos);
  // An empty selection or an unused name must not end in success, so the code is raised to at
  // least 1; a higher code from the tally is kept.
  if (picked.empty() || !allNamed) return std::max(1, tally.ExitCode());
  return tally.ExitCode();
}

// Joins a whole archive: whatever stood before the first header, such as a self-extractor's stub,
// then the members in the given order, then the zero byte that ends an LZH header chain. With
// firstHeader at 0 and members of 30 and 50 bytes the result is 81 bytes long. Each element must
// hold both header and packed data.
Bytes Rebuilt(const LzhArchive& archive, const std::vector<Bytes>& memberBytes) {
  Bytes out = ReadRange(*archive.source, 0, archive.firstHeader);
  for (const Bytes& m : memberBytes) out.insert(out.end(), m.begin(), m.end());
  out.push_back(0);
  return out;
}

// Header and packed data exactly as stored, so members that are kept pass through a rewrite
// without being decoded or changed.
Bytes RawMember(const LzhArchive& archive, const LzhMember& m) {
  return ReadRange(*archive.source, m.start, m.end);
}

// Handles d. The lock comes before the load so that the archive read is the one later replaced.
// The picked members are left out of a rebuilt copy in memory, the copy is parsed and compared
// with what should remain, and then it takes the archive's place.
int Delete(const std::string& tool, const LhaRequest& req) {
  std::string host = ArchiveHostPath(req.archiveDos, ".LZH");
  ArchiveLock lock(host);
  LzhArchive archive;
  if (!LoadArchive(tool, host, false, archive)) return 2;
  if (RefuseTruncated(tool, archive)) return 2;
  std::vector<std::string> patterns;
  std::string error;
  // List reads an empty name list as everything; here that would wipe the archive, so the user has
  // to name something.
  if (req.names.empty()) {
    Complain(tool, "no member named to delete");
    return 1;
  }
  if (!ExpandPatterns(req.names, patterns, error)) {
    Complain(tool, error);
    return 2;
  }
  PatternUse use(patterns);
  std::vector<std::size_t> picked = Select(archive, use, req.switches.has('p'));
  int status = use.ReportUnused(tool) ? 0 : 1;
  if (picked.empty()) return 1;
  std::vector<Bytes> kept;
  std::size_t next = 0;
  // A merge of two ascending sequences: next moves on each time its pick is reached. With five
  // members and picks 1 and 3, members 0, 2 and 4 are kept.
  for (std::size_t i = 0; i < archive.members.size(); ++i) {
    if (next < picked.size() && picked[next] == i) {
      ++next;
      continue;
    }
    kept.push_back(RawMember(archive, archive.members[i]));
  }
  // Told only once they are gone.
  auto tell = [&] {
    for (std::size_t i : picked) Say("Deleting  " + archive.members[i].DosPath());
  };
  std::error_code ec;
  if (kept.empty()) {
    // LHA removes an archive that would be left empty; named through a
    // link, where it lives (the link stays).
    fs::path real = fs::is_symlink(fs::symlink_status(host, ec)) ? fs::canonical(host, ec) : fs::path(host);
    // The first ec holds a failure to resolve the link, the last one a failure of the removal
    // itself. A false result without an error means the file was already gone, which is reported
    // as well.
    if (ec || !fs::remove(real, ec) || ec) {
      Complain(tool, "cannot remove the emptied archive " + HostShown(host));
      return 2;
    }
    tell();
    Say("Archive is empty, removed: " + HostShown(host));
    return status;
  }
  // Exactly the named members are gone: the result is read back first.
  Bytes rebuilt = Rebuilt(archive, kept);
  LzhArchive check;
  std::vector<std::string> want, got;
  // Lists what should remain, worked out from the original headers and not from kept. The NUL
  // between name and directory keeps pairs apart that would otherwise join to the same text, such
  // as AB with C and A with BC.
  for (std::size_t i = 0, k = 0; i < archive.members.size(); ++i) {
    if (k < picked.size() && picked[k] == i) {
      ++k;
    } else {
      want.push_back(archive.members[i].name + '\0' + archive.members[i].directory);
    }
  }
  // If the copy does not parse or comes out truncated, got stays empty. At least one member is
  // kept at this point, so want is not empty and the comparison below fails as it should. The
  // bytes are not moved into ParseLzh because they are still to be written.
  if (ParseLzh(rebuilt, check, error) && !check.truncated) {
    for (const LzhMember& m : check.members) got.push_back(m.name + '\0' + m.directory);
  }
  if (got != want) {
    Complain(tool, HostShown(host) + ": the rewritten archive does not match; nothing was deleted");
    return 2;
  }
  if (!WriteHostFileReplacing(host, rebuilt)) {
    Complain(tool, "cannot write " + HostShown(host) + ": " + LastWriteFailure() + "; nothing was deleted");
    return 2;
  }
  tell();
  return status;
}

// Compresses the files with jlha, one member each, and takes the packed data
// out of the archive jlha wrote. The names jlha would store play no part.
bool PackWithJlha(const std::vector<AddFile>& files, std::vector<PackedData>& packed, std::string& error) {
  if (FindHostProgram("jlha").empty()) {
    error = "jlha is not installed (Debian package jlha-utils)";
    return false;
  }
  TempDir work;
  if (!work.ok()) {
    error = "cannot make a temporary directory";
    return false;
  }
  // The sources are copied into the work directory as F0, F1 and so on, so jlha sees plain names
  // whatever the files are called, and the number leads back to the entry in files.
  std::vector<std::string> argv{"jlha", "a", (work.path() / "P.LZH").string()};
  std::vector<Bytes> contents(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string plain = "F" + std::to_string(i);
    std::string why;
    // The bytes read stay in contents: the same snapshot is packed and later compared by size and
    // CRC, even if the source changes meanwhile.
    if (!ReadSource(files[i], contents[i], &why) ||
        !WriteHostFileReplacing((work.path() / plain).string(), contents[i])) {
      error = HostShown(files[i].hostPath) + ": " + (why.empty() ? "cannot read" : why);
      return false;
    }
    argv.push_back(plain);
  }
  SpawnOptions options;
  options.cwd = work.path().string();
  options.quiet = true;
  options.stderrPath = (work.path() / "ERR").string();
  SpawnResult r = SpawnTool(argv, options);
  Bytes made;
  LzhArchive result;
  if (r.status != 0 || !ReadHostFile((work.path() / "P.LZH").string(), made) ||
      !ParseLzh(std::move(made), result, error)) {
    error = "jlha failed to compress" + ToolFailure(r, options.stderrPath);
    return false;
  }
  packed.assign(files.size(), PackedData{});
  std::vector<bool> found(files.size(), false);
  for (const LzhMember& m : result.members) {
    // Maps a member back to its file, in either letter case: F12 is files[12]. At most six digits
    // are accepted, so stoul cannot overflow, and names of another shape or numbers beyond the
    // list are skipped.
    std::string name = m.path.components.empty() ? std::string() : m.path.components.back();
    if (name.size() < 2 || name.size() > 7 || (name[0] != 'F' && name[0] != 'f') ||
        name.find_first_not_of("0123456789", 1) != std::string::npos) {
      continue;
    }
    std::size_t i = std::stoul(name.substr(1));
    if (i >= files.size()) continue;
    PackedData& p = packed[i];
    p.method = m.method;
    p.originalSize = m.originalSize;
    p.crc = m.crc;
    // The time comes from the source file; the copy that jlha packed was only just written.
    p.mtime = files[i].mtime;
    // Skips jlha's own header and takes the packed data alone, as Add builds a header of its own
    // for each member.
    p.data = ReadRange(*result.source, m.start + m.headerLength, m.end);
    // Trust, but check: the CRC jlha recorded must be the file's.
    if (p.originalSize != contents[i].size() || p.crc != Crc16(contents[i].data(), contents[i].size())) {
      error = "jlha produced a member that does not match its file";
      return false;
    }
    found[i] = true;
  }
  // A member that jlha silently omitted would otherwise go into the archive as an empty
  // PackedData.
  for (bool f : found) {
    if (!f) {
      error = "jlha left a file out";
      return false;
    }
  }
  return true;
}

// Handles a, m and u. Files are collected, matched to the members they replace, packed by jlha and
// merged into a new archive image; the archive on disk is untouched until that image is complete.
// Returns 1 when some name found no file though the rest was done.
int Add(const std::string& tool, const LhaRequest& req) {
  std::string host = ArchiveHostPath(req.archiveDos, ".LZH");
  // A new archive named without an extension gets one: BACKUP becomes BACKUP.LZH unless the path
  // already found exists. This has to be settled before the lock, which is taken on the final
  // path.
  if (LastComponent(req.archiveDos).find('.') == std::string::npos) {
    std::error_code ec;
    if (!fs::exists(host, ec)) host = HostPathOf(req.archiveDos + ".LZH");
  }
  ArchiveLock lock(host);
  LzhArchive archive;
  if (!LoadArchive(tool, host, true, archive)) return 2;
  if (RefuseTruncated(tool, archive)) return 2;
  // Directories are kept unless the x switch has the value 0, while recursion is off unless the r
  // switch has a nonzero value.
  bool keepDirs = !req.switches.has('x') || req.switches.value('x') != 0;
  bool recurse = req.switches.has('r') && req.switches.value('r') != 0;
  std::vector<std::string> names;
  std::string error;
  if (!ExpandPatterns(req.names, names, error)) {
    Complain(tool, error);
    return 2;
  }
  // A stored name such as D:\X or ..\X must never take a file from
  // elsewhere (and delete it, for m).
  if (!AllInside(tool, names)) return 2;
  std::vector<std::string> patterns;
  for (const std::string& n : names) patterns.push_back(req.destination.empty() ? n : JoinDosPath(req.destination, n));
  std::vector<AddFile> files;
  bool allFound = CollectFiles(tool, patterns, keepDirs, recurse, files);
  // Cleared for m alone, the one command that removes its sources afterwards.
  for (AddFile& f : files) f.follow = req.command != 'm';
  if (!req.destination.empty()) {
    // Names are stored relative to the base directory.
    std::string base = AbsoluteDosPath(req.destination);
    for (AddFile& f : files) {
      std::string full = dos::DosPathOf(f.hostPath);
      if (keepDirs && full.size() > base.size() && EqualNoCase(full.substr(0, base.size()), base)) {
        f.storedDos = full.substr(base.size() + (EndsWithSeparator(base) ? 0 : 1));
      }
    }
  }
  // Which member each file replaces, and which files are left out by -u.
  std::vector<long> replaces(files.size(), -1);
  // toPack, packIndex and later packed run in parallel: entry k of each concerns
  // files[packIndex[k]]. The indices differ from those of files as soon as u leaves one out.
  std::vector<AddFile> toPack;
  std::vector<std::size_t> packIndex;
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (std::size_t i = 0; i < archive.members.size(); ++i) {
      if (EqualNoCase(archive.members[i].DosPath(), files[f].storedDos)) replaces[f] = static_cast<long>(i);
    }
    if (req.command == 'u' && replaces[f] >= 0) {
      // Older files are left out, and so are files of the same time whose
      // content is the member's.
      const LzhMember& old = archive.members[static_cast<std::size_t>(replaces[f])];
      Bytes content;
      // The order of the tests matters: the file is read only when the times are equal, and
      // content must be filled before its size and CRC are compared. A newer file is packed
      // without this comparison.
      bool same = files[f].mtime == old.mtime && ReadSource(files[f], content) &&
                  content.size() == old.originalSize && Crc16(content.data(), content.size()) == old.crc;
      if (files[f].mtime < old.mtime || same) continue;
    }
    packIndex.push_back(f);
    toPack.push_back(files[f]);
  }
  // When u finds everything up to date this is no error: the archive is left alone, and the
  // complaint is kept for the case where no file was collected at all.
  if (toPack.empty()) {
    if (files.empty()) Complain(tool, "no files to add");
    return allFound ? 0 : 1;
  }
  std::vector<PackedData> packed;
  if (!PackWithJlha(toPack, packed, error)) {
    Complain(tool, error);
    return 2;
  }
  std::vector<Bytes> members;
  std::vector<bool> replaced(archive.members.size(), false);
  // Turns replaces around: for each member the index k of its new data, or -1 if it stays as it
  // is.
  std::vector<long> packedFor(archive.members.size(), -1);
  for (std::size_t k = 0; k < packIndex.size(); ++k) {
    long r = replaces[packIndex[k]];
    if (r >= 0) packedFor[static_cast<std::size_t>(r)] = static_cast<long>(k);
  }
  // Replaced members keep their place and new ones follow at the end. Members A, B, C with files B
  // and D give A, new B, C, D.
  for (std::size_t i = 0; i < archive.members.size(); ++i) {
    const LzhMember& m = archive.members[i];
    if (packedFor[i] < 0) {
      members.push_back(RawMember(archive, m));
      continue;
    }
    const PackedData& p = packed[static_cast<std::size_t>(packedFor[i])];
    Bytes b = RepackedHeader(archive, m, p);
    b.insert(b.end(), p.data.begin(), p.data.end());
    members.push_back(std::move(b));
    Say("Freezing  " + m.DosPath());
  }
  for (std::size_t k = 0; k < packIndex.size(); ++k) {
    if (replaces[packIndex[k]] >= 0) continue;
    Bytes b = NewLevel2Header(toPack[k].storedDos, packed[k]);
    b.insert(b.end(), packed[k].data.begin(), packed[k].data.end());
    members.push_back(std::move(b));
    Say("Freezing  " + toPack[k].storedDos);
  }
  if (!WriteHostFileReplacing(host, Rebuilt(archive, members))) {
    Complain(tool, "cannot write " + HostShown(host) + ": " + LastWriteFailure() +
                       "; the archive is as it was, and no file was moved");
    return 2;
  }
  // Sources go only after the archive has been written; each earlier failure returns before this
  // point, so the files are still there.
  if (req.command == 'm') {
    for (const AddFile& f : toPack) {
      std::error_code ec;
      RemoveSource(f);
    }
  }
  return allFound ? 0 : 1;
}

// "l": the members' stored paths and figures, one a line, as LHA listed
// them, with a total line; a path longer than its column stands on a line
// of its own.
int List(const std::string& tool, const LhaRequest& req) {
  LzhArchive archive;
  if (!LoadArchive(tool, ArchiveHostPath(req.archiveDos, ".LZH"), false, archive)) return 2;
  std::vector<std::string> patterns;
  std::string error;
  if (!ExpandPatterns(req.names, patterns, error)) {
    Complain(tool, error);
    return 2;
  }
  if (patterns.empty()) patterns.push_back("*.*");
  PatternUse use(patterns);
  const std::vector<std::size_t> picked = Select(archive, use, req.switches.has('p'));
  const bool allFound = use.ReportUnused(tool);
  // Six characters wide in both cases: 50 of 200 gives " 25.0%", and an original size of 0 gives a
  // dash instead of a division by zero.
  auto ratio = [](std::uint64_t packed, std::uint64_t original) {
    char text[16];
    if (original == 0) std::snprintf(text, sizeof text, "%6s", "-");
    else std::snprintf(text, sizeof text, "%5.1f%%", 100.0 * static_cast<double>(packed) / static_cast<double>(original));
    return std::string(text);
  };
  const std::string rule = "-------------- -------- -------- ------ -------- -------- ---- ----- ----";
  Say(" Name          Original   Packed  Ratio   Date     Time   Attr Type  CRC");
  Say(rule);
  std::uint64_t originalTotal = 0, packedTotal = 0;
  for (std::size_t i : picked) {
    const LzhMember& m = archive.members[i];
    std::string path = m.DosPath();
    if (m.isDirectory && !path.empty() && path.back() != '\\') path += '\\';
    const std::uint64_t packed = m.DataLength();
    // The stored time is shown in the local time zone. tm_year counts from 1900, so 124 is printed
    // as 24, and tm_mon counts from 0.
    std::time_t t = static_cast<std::time_t>(m.mtime);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The DOS attribute bits for archive, system, hidden and read-only, where the last column
    // shows o for read-only and w for writable. The value 0x21 prints as a--o.
    const char attr[5] = {(m.attribute & 0x20) ? 'a' : '-', (m.attribute & 0x04) ? 's' : '-',
                          (m.attribute & 0x02) ? 'h' : '-', (m.attribute & 0x01) ? 'o' : 'w', '\0'};
    char figures[96];
    std::snprintf(figures, sizeof figures, " %8lu %8lu %s %02d-%02d-%02d %02d:%02d:%02d %s %-5.5s %04X",
                  static_cast<unsigned long>(m.originalSize), static_cast<unsigned long>(packed),
                  ratio(packed, m.originalSize).c_str(), tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec, attr, m.method.c_str(), static_cast<unsigned>(m.crc));
    if (path.size() > 14) {
      Say(path);
      Say(std::string(14, ' ') + figures);
    } else {
      Say(path + std::string(14 - path.size(), ' ') + figures);
    }
    originalTotal += m.originalSize;
    packedTotal += packed;
  }
  Say(rule);
  char total[96];
  // The count and the word fill exactly the 14 characters of the name column (8 + 1 + 4 + 1), and
  // so the singular gets a blank in place of the s. The totals then stand under their columns.
  std::snprintf(total, sizeof total, "%8zu file%s %8llu %8llu %s", picked.size(), picked.size() == 1 ? " " : "s",
                static_cast<unsigned long long>(originalTotal), static_cast<unsigned long long>(packedTotal),
                ratio(packedTotal, originalTotal).c_str());
  Say(total);
  return archive.truncated || !allFound ? 1 : 0;
}

// Handles s: writes a stub followed by the archive's members as an executable .EXE file, beside
// the archive or in the destination directory. The archive itself is only read.
int MakeSelfExtracting(const std::string& tool, const LhaRequest& req) {
  std::string host = ArchiveHostPath(req.archiveDos, ".LZH");
  ArchiveLock lock(host);
  LzhArchive archive;
  if (!LoadArchive(tool, host, false, archive)) return 2;
  // A self-extractor of a damaged archive would silently lack what follows
  // the damage.
  if (RefuseTruncated(tool, archive)) return 2;
  // Only the last extension is exchanged: A.B.LZH gives A.B.EXE, and a name without a dot simply
  // gains .EXE.
  std::string exe = LastComponent(dos::DosPathOf(host));
  std::size_t dot = exe.rfind('.');
  if (dot != std::string::npos) exe.erase(dot);
  exe += ".EXE";
  std::string outDos = req.destination.empty() ? JoinDosPath(dos::DosPathOf(fs::path(host).parent_path().string()), exe)
                                               : JoinDosPath(AbsoluteDosPath(req.destination), exe);
  std::string outHost = dos::HostPath(outDos);
  // An archive that is itself named .EXE would yield its own path here and be overwritten by its
  // self-extractor. An empty host path means that the DOS path has no place on the host.
  if (outHost.empty() || fs::path(outHost) == fs::path(host)) {
    Complain(tool, "cannot make " + outDos);
    return 2;
  }
  std::string self = SelfExecutable();
  Bytes out = SelfExtractorStub(self.empty() ? std::string("zepracmd") : self);
  // Copying starts at the first header, so a stub already in front of the members is not carried
  // along behind the new one. The end mark is added afresh, as in Rebuilt.
  Bytes members = ReadRange(*archive.source, archive.firstHeader, archive.archiveEnd);
  out.insert(out.end(), members.begin(), members.end());
  out.push_back(0);
  // A link left under the new file's name is replaced, never written through.
  if (!WriteHostFileReplacing(outHost, out, false) || !MakeHostExecutable(outHost)) {
    Complain(tool, "cannot write " + outDos + ": " + LastWriteFailure());
    return 2;
  }
  Say("Making self-extracting file  " + HostShown(outHost));
  return 0;
}

}  // namespace

// The first word that is not a switch is the command, the next the archive, and the rest a
// possible destination and names. Switch words before the archive add to the same set, whether
// they stand before or after the command.
int RunLha(const std::string& tool, const std::vector<std::string>& args) {
  LhaRequest req;
  std::vector<std::string> rest;
  for (const std::string& w : args) {
    // Switches come before the archive; after it a leading '-' belongs to a
    // member's name.
    if (w.size() > 1 && w[0] == '-' && rest.empty()) {
      req.switches.Parse(w);
    } else if (req.command == 0) {
      // Setting bit 0x20 lowers a letter: E (0x45) becomes e (0x65). Characters after the command
      // letter are read as switches. An empty word yields a blank, which ends as an unknown
      // command below.
      req.command = static_cast<char>(w[0] | 0x20);
      if (w.size() > 1) req.switches.Parse(w.substr(1));
    } else {
      rest.push_back(w);
    }
  }
  if (req.switches.has('n') && req.switches.value('n') == 2) ShowMemberLines(false);
  if (req.command == 0 || rest.empty()) {
    Complain(tool, "usage: " + tool + " {e|x|l|t|d|m|a|u|s} [-switches] archive [directory\\] [names|@list]");
    return 2;
  }
  req.archiveDos = rest[0];
  std::size_t first = 1;
  if (rest.size() > 1 && IsDestinationWord(rest[1]) && req.command != 'd' && req.command != 'l' &&
      req.command != 't') {
    req.destination = rest[1];
    first = 2;
  }
  req.names.assign(rest.begin() + static_cast<std::ptrdiff_t>(first), rest.end());
  switch (req.command) {
    case 'e':
    case 'x':
      return Extract(tool, req);
    case 'd':
      return Delete(tool, req);
    case 'a':
    case 'm':
    case 'u':
      return Add(tool, req);
    case 's':
      return MakeSelfExtracting(tool, req);
    case 'l':
      return List(tool, req);
    case 't':
      return Test(tool, req);
    default:
      Complain(tool, std::string("unknown command ") + req.command);
      return 2;
  }
}

// Unpacks every member that is not refused, with its stored directories, and without patterns,
// switches or a question before replacing files. The whole file is read into memory first. Returns
// 2 if the archive or directory cannot be opened and 1 if some member was refused or failed.
int SelfExtract(const std::string& hostArchive, const std::string& hostDir) {
  Bytes bytes;
  LzhArchive archive;
  std::string error;
  if (!ReadHostFile(hostArchive, bytes, &error) || !ParseLzh(std::move(bytes), archive, error)) {
    Complain("zepracmd", hostArchive + ": " + (error.empty() ? "cannot read" : error));
    return 2;
  }
  Destination dest;
  if (!dest.Open(dos::DosPathOf(hostDir), error)) {
    Complain("zepracmd", hostDir + ": " + error);
    return 2;
  }
  int status = 0;
  for (const LzhMember& m : archive.members) {
    std::string why = RefusalReason(m.path);
    if (m.isLink || !why.empty()) {
      Complain("zepracmd", m.DosPath() + ": refused (" + (m.isLink ? std::string("link") : why) + ")");
      status = 1;
      continue;
    }
    bool ok = m.isDirectory ? dest.MakeDirectory(m.path.components, error) : false;
    // Optional because directories show no progress line; the code below must test it before use.
    std::optional<MemberProgress> progress;
    if (!m.isDirectory) {
      progress.emplace("Melting  " + m.DosPath(), m.originalSize);
      Target target = dest.Prepare(m.path.components, error);
      ok = !target.empty() && ExtractLzhMember(archive, m, target, error);
    }
    if (!ok) {
      if (progress) progress->Failed();
      Complain("zepracmd", m.DosPath() + ": " + error);
      status = 1;
    } else if (progress) {
      progress->Done();
    }
  }
  return status;
}

}  // namespace zepra::cmd

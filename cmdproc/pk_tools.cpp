#include "cmdproc/pk_tools.h"

#include "cmdproc/member_test.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "cmdproc/add_files.h"
#include "cmdproc/archive_file.h"
#include "cmdproc/arc_archive.h"
#include "cmdproc/command_line.h"
#include "cmdproc/extract.h"
#include "cmdproc/host_exec.h"
#include "cmdproc/member_path.h"
#include "cmdproc/replace_question.h"
#include "cmdproc/selection.h"
#include "cmdproc/zip_archive.h"
#include "platform/dos_path.h"
#include "text/cp932.h"

namespace zepra::cmd {

namespace fs = std::filesystem;

namespace {

// Options (words beginning with '-'), the archive, a destination directory
// when extracting, and the names.
struct PkRequest {
  Switches switches;
  std::string archiveDos;
  std::string destination;
  std::vector<std::string> names;
};

bool ParsePk(const std::string& tool, const std::vector<std::string>& args, bool takesDestination, PkRequest& req) {
  std::vector<std::string> rest;
  for (const std::string& w : args) {
    // Options come before the archive; after it a leading '-' belongs to a
    // member's name.
    if (w.size() > 1 && (w[0] == '-' || w[0] == '/') && rest.empty()) {
      req.switches.Parse(w);
    } else {
      rest.push_back(w);
    }
  }
  if (rest.empty()) {
    Complain(tool, "no archive named");
    return false;
  }
  req.archiveDos = rest[0];
  std::size_t first = 1;
  if (takesDestination && rest.size() > 1 && IsDestinationWord(rest[1])) {
    req.destination = rest[1];
    first = 2;
  }
  req.names.assign(rest.begin() + static_cast<std::ptrdiff_t>(first), rest.end());
  return true;
}


// A file at hostPath counts as newer than a member when its stamp is not
// older (the DOS tools' "extract only newer" and "update" rules).
bool NotOlder(std::int64_t fileMtime, std::int64_t memberMtime) { return fileMtime >= memberMtime; }

// The update rule (-u, -f): a newer file is stored; any other is left out
// only when its content is the member's. A member stamped later than the
// edit (an archive made in another time zone, a clock running ahead) thus
// never swallows an edited copy.
bool UpToDate(const AddFile& f, std::uint16_t date, std::uint16_t time, std::uint32_t size, std::uint32_t crc,
              bool crc32) {
  // zip rounds the time up to its 2-second step.
  if (f.mtime > UnixFromDos(date, time) + 2) return false;
  Bytes content;
  if (!ReadSource(f, content) || content.size() != size) return false;
  return crc32 ? Crc32(content.data(), content.size()) == crc : Crc16(content.data(), content.size()) == crc;
}

// Copies a file into a scratch directory under a given relative host name,
// keeping its time, so a host archiver stores exactly that name.
bool StageFile(const fs::path& dir, const std::string& relative, const AddFile& f) {
  fs::path target = dir / relative;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  Bytes content;
  if (!ReadSource(f, content) || !WriteHostFileReplacing(target.string(), content, false)) return false;
  SetHostMtime(target.string(), f.mtime);
  return true;
}

// '\\' as '/', outside double-byte characters.
std::string SlashForm(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (IsSjisPair(out, i)) {
      ++i;
    } else if (out[i] == '\\') {
      out[i] = '/';
    }
  }
  return out;
}

// The Info-ZIP Unicode Path record (0x7075) of an entry's central extra
// field, whole; empty when there is none.
Bytes UnicodePathRecord(ByteSource& in, const ZipEntry& e) {
  const Bytes b = ReadRange(in, e.centralStart, e.centralStart + e.centralLength);
  if (b.size() < 46) return {};
  std::size_t at = 0;
  std::size_t extra = at + 46 + Get16(&b[at + 28]);
  std::size_t end = extra + Get16(&b[at + 30]);
  for (std::size_t p = extra; p + 4 <= end;) {
    std::size_t size = Get16(&b[p + 2]);
    if (p + 4 + size > end) break;
    if (Get16(&b[p]) == 0x7075) {
      return Bytes(b.begin() + static_cast<std::ptrdiff_t>(p), b.begin() + static_cast<std::ptrdiff_t>(p + 4 + size));
    }
    p += 4 + size;
  }
  return {};
}

// A delete names a member by its whole stored name, leading separators and
// "." included; only wildcards reach further.
bool NamesStoredMember(const ZipEntry& e, const std::string& pattern) {
  if (pattern.find_first_of("*?") != std::string::npos) return MatchesMember(e.DosPath(), pattern, true);
  return EqualNoCase(SlashForm(e.listed), SlashForm(pattern));
}

// The member a name was made from, and no other: its listed form when that
// is its UTF-8 name in code page 932 exactly (or it has none), else only
// the UTF-8 name's own bytes. "caf\x81\xA6.txt" is neither cafe-acute nor
// cafe-grave exactly.
bool NamedExactly(const ZipEntry& e, const std::string& pattern, bool fullPath) {
  if (!e.utf8.empty() && !Utf8ToCp932(e.utf8)) {
    std::string raw = e.utf8;
    for (char& c : raw) c = c == '/' ? '\\' : c;
    return NamesExactly(raw, pattern, fullPath);
  }
  return NamesExactly(e.DosPath(), pattern, fullPath);
}

int Missing(const std::string& tool, const char* program, const char* package) {
  Complain(tool, std::string(program) + " is not installed (Debian package " + package + ")");
  return 3;
}

}  // namespace

// -t: every member decoded and checked as an extraction decodes it, one at
// a time into a private directory, nothing written where the user sees it.
int TestZip(const std::string& tool, const PkRequest& req, ByteSource& in, const ZipArchive& zip) {
  std::vector<std::string> patterns;
  if (!CommandPatterns(tool, req.names, patterns)) return 2;
  std::string error;
  TestScratch scratch;
  if (!scratch.Open(tool)) return 2;
  PatternUse use(patterns);
  TestTally tally;
  bool any = false;
  for (std::size_t i = 0; i < zip.entries.size(); ++i) {
    const ZipEntry& e = zip.entries[i];
    const std::string dosPath = e.DosPath();
    if (!use.Any([&](const std::string& p) {
          return MatchesMember(dosPath, p, p.find_first_of("*?") == std::string::npos);
        })) {
      continue;
    }
    any = true;
    if (e.isDirectory) continue;
    ThrowIfInterrupted();
    Target target = scratch.Place(i, error);
    if (target.empty()) {
      Complain(tool, dosPath + ": " + error);
      ++tally.bad;
      continue;
    }
    Failures failed;
    ExtractZipEntries(in, zip, {{i, target, "  Testing: " + dosPath}}, failed);
    for (const auto& [j, why] : failed) Complain(tool, dosPath + ": " + why);
    if (failed.empty()) {
      ++tally.good;
    } else {
      ++tally.bad;
    }
    scratch.Drop(target);
  }
  const bool allNamed = use.ReportUnused(tool);
  tally.Report(req.archiveDos);
  if (!any || !allNamed) return std::max(1, tally.ExitCode());
  return tally.ExitCode();
}

int RunPkunzip(const std::string& tool, const std::vector<std::string>& args) {
  PkRequest req;
  if (!ParsePk(tool, args, true, req)) return 2;
  std::string host = ArchiveHostPath(req.archiveDos, ".ZIP");
  ArchiveFile file;
  ZipArchive zip;
  std::string error;
  if (!file.Open(host, &error)) {
    Complain(tool, req.archiveDos + ": " + (error == "not found" ? std::string("archive not found") : error));
    return 2;
  }
  if (!ParseZip(file, zip, error)) {
    Complain(tool, req.archiveDos + ": " + error);
    return 2;
  }
  if (req.switches.has('t')) return TestZip(tool, req, file, zip);
  std::vector<std::string> patterns;
  Destination dest;
  if (!BeginExtraction(tool, req.names, req.destination, patterns, dest)) return 2;
  bool withDirs = req.switches.has('d');
  bool newerOnly = req.switches.has('n');
  // PKUNZIP asked before replacing a file unless told -o (or -n, which
  // decides by the dates).
  ReplaceQuestion replace(tool, !req.switches.has('o') && !newerOnly);
  int status = 0;
  PatternUse use(patterns);
  bool any = false;
  std::vector<ExtractJob> jobs;
  std::vector<std::string> shown;
  // The program names a member by stored directory and name, so a plain
  // "A.TXT" is the member at the top, not every A.TXT below it.
  const std::vector<bool> named = use.Pick(
      zip.entries.size(),
      [&](std::size_t i, const std::string& p) {
        return MatchesMember(zip.entries[i].DosPath(), p, p.find_first_of("*?") == std::string::npos) ||
               NamedExactly(zip.entries[i], p, true);
      },
      [&](std::size_t i, const std::string& p) { return NamedExactly(zip.entries[i], p, true); });
  for (std::size_t i = 0; i < zip.entries.size(); ++i) {
    const ZipEntry& e = zip.entries[i];
    std::string dosPath = e.DosPath();
    if (!named[i]) continue;
    any = true;
    // A UTF-8 name is written under its own host name; the code page 932
    // form may lack some of its characters.
    bool hostNames = !e.utf8.empty();
    MemberPath used = e.path;
    if (hostNames) {
      used.components = e.Utf8Components();
      used.absolute = !e.utf8.empty() && (e.utf8[0] == '/' || e.utf8[0] == '\\');
    }
    std::string shownName = e.path.components.empty() ? dosPath : e.path.components.back();
    if (!withDirs) {
      if (e.isDirectory) continue;
      if (!used.components.empty()) used.components.erase(used.components.begin(), used.components.end() - 1);
      used.absolute = false;
    }
    std::string why = RefusalReason(used);
    if (why.empty() && hostNames) why = RefusalReason(e.path);
    if (!why.empty()) {
      Complain(tool, dosPath + ": refused (" + why + ")");
      status = 1;
      continue;
    }
    if (e.isDirectory) {
      bool made = hostNames ? dest.MakeHostDirectory(used.components, error) : dest.MakeDirectory(used.components, error);
      if (!made) {
        Complain(tool, dosPath + ": " + error);
        status = 1;
      }
      continue;
    }
    Target target = hostNames ? dest.PrepareHost(used.components, error) : dest.Prepare(used.components, error);
    std::string shownPath = withDirs ? dosPath : shownName;
    if (target.empty()) {
      Complain(tool, dosPath + ": " + error);
      status = 1;
      continue;
    }
    std::error_code ec;
    if (newerOnly && fs::exists(target.hostPath, ec) && NotOlder(HostMtime(target.hostPath), UnixFromDos(e.dosDate, e.dosTime))) {
      Say("  Skipping: " + shownPath);
      continue;
    }
    if (!replace.MayWrite(target.hostPath, shownPath)) continue;
    jobs.push_back({i, std::move(target), "  Extracting: " + shownPath});
    shown.push_back(shownPath);
  }
  if (!use.ReportUnused(tool)) status = 1;
  if (!any) return 1;
  Failures failed;
  ExtractZipEntries(file, zip, jobs, failed);
  for (const auto& [j, why] : failed) {
    Complain(tool, shown[j] + ": " + why);
    status = 1;
  }
  return status;
}

int RunPkzip(const std::string& tool, const std::vector<std::string>& args) {
  PkRequest req;
  if (!ParsePk(tool, args, false, req)) return 2;
  if (FindHostProgram("zip").empty()) return Missing(tool, "zip", "zip");
  std::string host = ArchiveHostPath(req.archiveDos, ".ZIP");
  ArchiveLock lock(host);
  std::error_code ec;
  bool exists = fs::exists(host, ec);
  // The archive is read by offset: only a delete and a member flagged UTF-8
  // take all of it into memory (readWhole).
  ArchiveFile file;
  ZipArchive zip;
  std::string error;
  if (exists && (!file.Open(host, &error) || !ParseZip(file, zip, error) || !ZipChangeable(zip, error))) {
    Complain(tool, req.archiveDos + ": " + (error.empty() ? "cannot read" : error));
    return 2;
  }
  Bytes bytes;
  auto readWhole = [&] {
    if (ReadHostFile(host, bytes, &error) && bytes.size() == file.Size()) return true;
    Complain(tool, req.archiveDos + ": " + (error.empty() ? "cannot read" : error));
    return false;
  };
  std::vector<std::string> patterns;
  if (!ExpandPatterns(req.names, patterns, error)) {
    Complain(tool, error);
    return 2;
  }
  SpawnOptions options;
  options.quiet = true;
  options.setEnv = {"LC_ALL=C"};  // names are bytes, never recoded
  if (req.switches.has('d')) {
    if (!exists) {
      Complain(tool, "archive not found: " + req.archiveDos);
      return 2;
    }
    if (patterns.empty()) {
      Complain(tool, "no member named to delete");
      return 1;
    }
    // Members are matched by their stored (listed) names and copied out
    // byte for byte: no tool reads the names as paths of its own.
    std::vector<bool> drop(zip.entries.size(), false);
    PatternUse use(patterns);
    std::size_t dropped = 0;
    const std::vector<bool> named = use.Pick(
        zip.entries.size(),
        [&](std::size_t i, const std::string& p) {
          return NamesStoredMember(zip.entries[i], p) || NamedExactly(zip.entries[i], SlashForm(p), true);
        },
        [&](std::size_t i, const std::string& p) { return NamedExactly(zip.entries[i], SlashForm(p), true); });
    for (std::size_t i = 0; i < zip.entries.size(); ++i) {
      if (named[i]) {
        drop[i] = true;
        ++dropped;
      }
    }
    int status = use.ReportUnused(tool) ? 0 : 1;
    if (dropped == 0) return 1;
    if (!readWhole()) return 2;
    Bytes rewritten;
    ZipArchive after;
    if (!ZipWithout(bytes, zip, drop, rewritten, error) || !ParseZip(rewritten, after, error)) {
      Complain(tool, req.archiveDos + ": " + error + "; nothing was deleted");
      return 2;
    }
    // Exactly the named members are gone, every other one is still there.
    std::vector<std::string> want, got;
    for (std::size_t i = 0; i < zip.entries.size(); ++i) {
      if (!drop[i]) want.push_back(zip.entries[i].name);
    }
    for (const ZipEntry& e : after.entries) got.push_back(e.name);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    if (want != got) {
      Complain(tool, req.archiveDos + ": the rewritten directory does not match; nothing was deleted");
      return 2;
    }
    if (!WriteHostFileReplacing(host, rewritten)) {
      Complain(tool, "cannot write " + req.archiveDos + ": " + LastWriteFailure() + "; nothing was deleted");
      return 2;
    }
    for (std::size_t i = 0; i < zip.entries.size(); ++i) {
      if (drop[i]) Say("Deleting: " + zip.entries[i].DosPath());
    }
    return status;
  }
  // A stored name such as /tmp/x or ..\X must never take a file from
  // elsewhere (and delete it, for -m).
  if (!AllInside(tool, patterns)) return 2;
  bool keepDirs = req.switches.has('P') || req.switches.has('p');
  bool recurse = req.switches.has('r');
  bool update = req.switches.has('u') || req.switches.has('f');
  // A member with a UTF-8 name was extracted under that name, which the
  // code page 932 form may not give back: its file is found by the UTF-8
  // name itself.
  std::vector<std::string> plain;
  std::vector<AddFile> files;
  for (const std::string& p : patterns) {
    const ZipEntry* named = nullptr;
    if (p.find_first_of("*?") == std::string::npos) {
      for (const ZipEntry& e : zip.entries) {
        if (!e.utf8.empty() && !e.isDirectory && MatchesMember(e.DosPath(), p, true)) named = &e;
      }
    }
    std::string hostFile;
    if (named) {
      hostFile = HostPathOf(".");
      for (const std::string& c : named->Utf8Components()) hostFile += "/" + c;
    }
    std::error_code ec;
    if (named && RefusalReason(named->path).empty() && fs::is_regular_file(fs::symlink_status(hostFile, ec))) {
      std::string storedDos = keepDirs ? named->DosPath() : LastComponent(named->DosPath());
      files.push_back({hostFile, storedDos, HostMtime(hostFile)});
    } else {
      plain.push_back(p);
    }
  }
  bool allFound = CollectFiles(tool, plain, keepDirs, recurse, files);
  for (AddFile& f : files) f.follow = !req.switches.has('m');
  TempDir stage;
  if (!stage.ok()) {
    Complain(tool, "cannot make a temporary directory");
    return 2;
  }
  // zip does not see a UTF-8 flagged member under its name and would add a
  // second, unflagged copy: such members are taken out first, added again,
  // and flagged as they were.
  std::vector<bool> drop(zip.entries.size(), false);
  std::vector<std::string> reflag;
  // zip drops the Unicode Path field of a member it replaces: it is put
  // back, so the member keeps the name it is listed under.
  std::map<std::string, Bytes> unicodeField;
  std::string target = host;
  std::vector<std::string> argv{"zip", "-q", "-nw", "-X", host, "--"};
  std::vector<const AddFile*> stored;
  std::vector<std::string> told;
  for (const AddFile& f : files) {
    // A member that is already there keeps its stored name byte for byte.
    std::string name;
    const ZipEntry* old = nullptr;
    for (const ZipEntry& e : zip.entries) {
      if (!e.isDirectory && EqualNoCase(e.DosPath(), f.storedDos) && RefusalReason(e.path).empty() &&
          e.name[0] != '/') {
        old = &e;
      }
    }
    if (old) {
      if (update && UpToDate(f, old->dosDate, old->dosTime, old->uncompressedSize, old->crc32, true)) continue;
      name = old->name;
      if (old->flaggedUtf8) {
        drop[static_cast<std::size_t>(old - zip.entries.data())] = true;
        reflag.push_back(old->name);
      } else if (!old->utf8.empty()) {
        unicodeField[old->name] = UnicodePathRecord(file, *old);
      }
    } else {
      if (req.switches.has('f')) continue;
      name = f.storedDos;
      std::replace(name.begin(), name.end(), '\\', '/');
      // A trail byte 5Ch is part of its character, not a separator.
      MemberPath p = SplitMemberPath(f.storedDos);
      name.clear();
      for (std::size_t i = 0; i < p.components.size(); ++i) name += (i ? "/" : "") + p.components[i];
    }
    if (!StageFile(stage.path(), name, f)) {
      Complain(tool, f.storedDos + ": cannot read");
      allFound = false;
      continue;
    }
    argv.push_back(name);
    stored.push_back(&f);
    told.push_back((old ? "Updating: " : "  Adding: ") + f.storedDos);
  }
  if (stored.empty()) return allFound ? 0 : 1;
  // zip writes the new form (and its temporary file) into a private
  // directory beside the archive, on its file system, reading the archive
  // where it is: no copy of it is made, and the archive is replaced by a
  // rename at the end, so a stopped zip leaves it as it was. Members
  // flagged UTF-8 are left out of a copy zip updates there instead.
  RewriteDir work(host);
  if (!work.ok()) {
    Complain(tool, "cannot make a temporary directory beside " + req.archiveDos);
    return 2;
  }
  target = (work.path() / "A.ZIP").string();
  argv[4] = target;
  if (exists && !reflag.empty()) {
    Bytes base;
    if (!readWhole()) return 2;
    if (!ZipWithout(bytes, zip, drop, base, error)) {
      Complain(tool, req.archiveDos + ": " + error);
      return 2;
    }
    if (!WriteHostFileReplacing(target, base)) {
      Complain(tool, "cannot write a temporary file: " + LastWriteFailure() + "; " + req.archiveDos + " is as it was");
      return 2;
    }
  } else if (exists) {
    argv[4] = fs::absolute(host, ec).string();
    argv.insert(argv.begin() + 4, {"--out", target});
  }
  argv.insert(argv.begin() + 4, {"-b", work.path().string()});
  options.cwd = stage.path().string();
  std::string zipErrors = (work.path() / "ERR").string();
  options.stderrPath = zipErrors;
  SpawnResult r = SpawnTool(argv, options);
  if (r.status != 0) {
    Complain(tool, "zip failed to store the files" + ToolFailure(r, zipErrors) + "; " + req.archiveDos +
                       " is as it was");
    return 2;
  }
  ArchiveFile madeFile;
  ZipArchive result;
  if (!madeFile.Open(target) || !ParseZip(madeFile, result, error) || !ZipChangeable(result, error)) {
    Complain(tool, "zip failed to store the files; " + req.archiveDos + " is as it was");
    return 2;
  }
  Bytes out;
  if (!reflag.empty() || !unicodeField.empty()) {
    Bytes made;
    if (!ReadHostFile(target, made) || !ParseZip(made, result, error)) {
      Complain(tool, "zip failed to store the files; " + req.archiveDos + " is as it was");
      return 2;
    }
    struct Keep {
      const std::vector<std::string>* reflag;
      const std::map<std::string, Bytes>* unicodeField;
    } keep{&reflag, &unicodeField};
    ZipAdjust adjust = [](const ZipEntry& e, Bytes& local, Bytes& central, void* context) {
      const Keep& k = *static_cast<const Keep*>(context);
      if (std::find(k.reflag->begin(), k.reflag->end(), e.name) != k.reflag->end()) {
        local[7] |= 0x08;  // flag bit 11, high byte
        central[9] |= 0x08;
      }
      auto field = k.unicodeField->find(e.name);
      if (field != k.unicodeField->end() && !field->second.empty() && e.utf8.empty()) {
        AddZipExtra(local, false, field->second);
        AddZipExtra(central, true, field->second);
      }
    };
    if (!ZipWithout(made, result, std::vector<bool>(result.entries.size(), false), out, error, adjust, &keep)) {
      Complain(tool, "zip failed to store the files; " + req.archiveDos + " is as it was");
      return 2;
    }
  }
  if (out.empty() ? !RenameReplacing(target, host) : !WriteHostFileReplacing(host, out)) {
    Complain(tool, "cannot write " + req.archiveDos + ": " + LastWriteFailure() +
                       "; the archive is as it was, and no file was moved");
    return 2;
  }
  for (const std::string& line : told) Say(line);
  if (req.switches.has('m')) {
    for (const AddFile* f : stored) RemoveSource(*f);
  }
  return allFound ? 0 : 1;
}

// -t: every member decoded as an extraction decodes it (one decoder run) into
// a private directory and checked; nothing written where the user sees it.
int TestArc(const std::string& tool, const PkRequest& req, const ArcArchive& arc, const std::string& host) {
  std::vector<std::string> patterns;
  if (!CommandPatterns(tool, req.names, patterns)) return 2;
  std::string error;
  TestScratch scratch;
  if (!scratch.Open(tool)) return 2;
  PatternUse use(patterns);
  std::vector<ExtractJob> jobs;
  TestTally tally;
  for (std::size_t i = 0; i < arc.members.size(); ++i) {
    const ArcMember& m = arc.members[i];
    if (!use.Any([&](const std::string& p) { return MatchesMember(m.name, LastComponent(p), false); })) continue;
    Target target = scratch.Place(i, error);
    if (target.empty()) {
      Complain(tool, m.name + ": " + error);
      ++tally.bad;
      continue;
    }
    jobs.push_back({i, std::move(target), "Testing: " + m.name});
  }
  Failures failed;
  ExtractArcMembers(arc, host, scratch.dest().root(), jobs, failed);
  for (const auto& [j, why] : failed) Complain(tool, arc.members[jobs[j].index].name + ": " + why);
  tally.bad += static_cast<int>(failed.size());
  tally.good += static_cast<int>(jobs.size() - failed.size());
  const bool allNamed = use.ReportUnused(tool);
  tally.Report(req.archiveDos);
  if (jobs.empty() || !allNamed) return std::max(1, tally.ExitCode());
  return tally.ExitCode();
}

int RunArcExtract(const std::string& tool, const std::vector<std::string>& args) {
  PkRequest req;
  if (!ParsePk(tool, args, true, req)) return 2;
  if (FindHostProgram("nomarch").empty() && FindHostProgram("arc").empty()) {
    return Missing(tool, "nomarch", "nomarch");
  }
  std::string host = ArchiveHostPath(req.archiveDos, ".ARC");
  auto file = std::make_shared<ArchiveFile>();
  ArcArchive arc;
  std::string error;
  if (!file->Open(host, &error)) {
    Complain(tool, req.archiveDos + ": " + (error == "not found" ? std::string("archive not found") : error));
    return 2;
  }
  if (!ParseArc(file, arc, error)) {
    Complain(tool, req.archiveDos + ": " + error);
    return 2;
  }
  if (req.switches.has('t')) return TestArc(tool, req, arc, host);
  std::vector<std::string> patterns;
  Destination dest;
  if (!BeginExtraction(tool, req.names, req.destination, patterns, dest)) return 2;
  bool newerOnly = req.switches.has('n');
  // The ARC extractors asked before replacing a file, unless -n decides by
  // the dates.
  ReplaceQuestion replace(tool, !newerOnly);
  int status = 0;
  bool any = false;
  PatternUse use(patterns);
  std::vector<ExtractJob> jobs;
  for (std::size_t i = 0; i < arc.members.size(); ++i) {
    const ArcMember& m = arc.members[i];
    // ARC stores no directories: a typed directory names nothing here.
    if (!use.Any([&](const std::string& p) { return MatchesMember(m.name, LastComponent(p), false); })) continue;
    any = true;
    MemberPath path = SplitMemberPath(m.name);
    std::string why = path.components.size() == 1 ? RefusalReason(path) : "directory in a name";
    if (!why.empty()) {
      Complain(tool, m.name + ": refused (" + why + ")");
      status = 1;
      continue;
    }
    Target target = dest.Prepare(path.components, error);
    if (target.empty()) {
      Complain(tool, m.name + ": " + error);
      status = 1;
      continue;
    }
    std::error_code ec;
    if (newerOnly && fs::exists(target.hostPath, ec) && NotOlder(HostMtime(target.hostPath), UnixFromDos(m.dosDate, m.dosTime))) {
      Say("Skipping: " + m.name);
      continue;
    }
    if (!replace.MayWrite(target.hostPath, m.name)) continue;
    jobs.push_back({i, std::move(target), "Extracting: " + m.name});
  }
  // One decoder run for every member.
  Failures failed;
  ExtractArcMembers(arc, host, dest.root(), jobs, failed);
  for (const auto& [j, why] : failed) {
    Complain(tool, arc.members[jobs[j].index].name + ": " + why);
    status = 1;
  }
  if (!use.ReportUnused(tool) || !any) status = 1;
  return status;
}

int RunArcChange(const std::string& tool, const std::vector<std::string>& args) {
  // PKARC [-]command archive names: the first word is the command letters.
  if (args.size() < 2) {
    Complain(tool, "usage: " + tool + " {a|m|u|f|d} archive names");
    return 2;
  }
  Switches command;
  command.Parse(args[0]);
  std::vector<std::string> rest(args.begin() + 1, args.end());
  std::vector<std::string> words;
  for (const std::string& w : rest) {
    if (w.size() > 1 && w[0] == '-' && words.empty()) {
      command.Parse(w);
    } else {
      words.push_back(w);
    }
  }
  if (words.empty()) {
    Complain(tool, "no archive named");
    return 2;
  }
  std::string host = ArchiveHostPath(words[0], ".ARC");
  ArchiveLock lock(host);
  std::vector<std::string> names(words.begin() + 1, words.end());
  std::error_code ec;
  bool exists = fs::exists(host, ec);
  Bytes bytes;
  ArcArchive arc;
  std::string error;
  if (exists && (!ReadHostFile(host, bytes, &error) || !ParseArc(std::move(bytes), arc, error))) {
    Complain(tool, words[0] + ": " + (error.empty() ? "cannot read" : error));
    return 2;
  }
  std::vector<std::string> patterns;
  if (!ExpandPatterns(names, patterns, error)) {
    Complain(tool, error);
    return 2;
  }
  auto memberBytes = [&arc](const ArcMember& m) {
    return ReadRange(*arc.source, m.start, m.end);
  };
  auto writeArchive = [&](const std::vector<Bytes>& members) {
    Bytes out;
    for (const Bytes& m : members) out.insert(out.end(), m.begin(), m.end());
    out.push_back(0x1A);
    out.push_back(0);
    return WriteHostFileReplacing(host, out);
  };
  if (command.has('d')) {
    if (!exists) {
      Complain(tool, "archive not found: " + words[0]);
      return 2;
    }
    if (patterns.empty()) {
      Complain(tool, "no member named to delete");
      return 1;
    }
    std::vector<Bytes> kept;
    std::vector<std::string> gone;
    PatternUse use(patterns);
    for (const ArcMember& m : arc.members) {
      if (use.Any([&](const std::string& p) { return MatchesMember(m.name, LastComponent(p), false); })) {
        gone.push_back(m.name);
      } else {
        kept.push_back(memberBytes(m));
      }
    }
    int status = use.ReportUnused(tool) ? 0 : 1;
    if (gone.empty()) return 1;
    if (!writeArchive(kept)) {
      Complain(tool, "cannot write " + words[0] + ": " + LastWriteFailure() + "; nothing was deleted");
      return 2;
    }
    for (const std::string& n : gone) Say("Deleting: " + n);
    return status;
  }
  // The ARC move-back names the work directory's copies in full; ".." or a
  // second drive in a stored name must still not reach a file elsewhere.
  if (!AllInside(tool, patterns, true)) return 2;
  if (FindHostProgram("arc").empty()) return Missing(tool, "arc", "arc");
  bool update = command.has('u') || command.has('f');
  std::vector<AddFile> files;
  bool allFound = CollectFiles(tool, patterns, false, false, files);
  for (AddFile& f : files) f.follow = !command.has('m');
  // Each file: the member it replaces (or none) and its stored name.
  struct Pending {
    const AddFile* file;
    long replaces;
    std::string name;
  };
  std::vector<Pending> pending;
  for (const AddFile& f : files) {
    long replaces = -1;
    for (std::size_t i = 0; i < arc.members.size(); ++i) {
      if (EqualNoCase(arc.members[i].name, f.storedDos)) replaces = static_cast<long>(i);
    }
    if (replaces >= 0) {
      const ArcMember& m = arc.members[static_cast<std::size_t>(replaces)];
      if (update && UpToDate(f, m.dosDate, m.dosTime, m.originalSize, m.crc, false)) continue;
      pending.push_back({&f, replaces, m.name});
    } else {
      if (command.has('f')) continue;
      std::string name = UpperAscii(f.storedDos);
      if (name.size() > kArcNameField - 1) name.resize(kArcNameField - 1);
      pending.push_back({&f, -1, name});
    }
  }
  if (pending.empty()) return allFound ? 0 : 1;
  TempDir stage;
  if (!stage.ok()) {
    Complain(tool, "cannot make a temporary directory");
    return 2;
  }
  std::vector<std::string> argv{"arc", "a", (stage.path() / "P.ARC").string()};
  std::vector<Bytes> contents(pending.size());
  for (std::size_t k = 0; k < pending.size(); ++k) {
    std::string plain = "F" + std::to_string(k);
    if (!ReadSource(*pending[k].file, contents[k]) || !StageFile(stage.path(), plain, *pending[k].file)) {
      Complain(tool, pending[k].file->storedDos + ": cannot read");
      return 2;
    }
    argv.push_back(plain);
  }
  SpawnOptions options;
  options.cwd = stage.path().string();
  options.quiet = true;
  // arc's own temporary file goes with the stage when it is stopped.
  options.setEnv = {"TMPDIR=" + stage.path().string()};
  options.stderrPath = (stage.path() / "ERR").string();
  Bytes made;
  ArcArchive packed;
  SpawnResult r = SpawnTool(argv, options);
  if (r.status != 0 || !ReadHostFile((stage.path() / "P.ARC").string(), made) ||
      !ParseArc(std::move(made), packed, error)) {
    Complain(tool, "arc failed to compress" + ToolFailure(r, options.stderrPath));
    return 2;
  }
  std::vector<Bytes> fresh(pending.size());
  for (const ArcMember& m : packed.members) {
    std::string n = UpperAscii(m.name);
    if (n.size() < 2 || n[0] != 'F' || n.find_first_not_of("0123456789", 1) != std::string::npos || n.size() > 6) continue;
    std::size_t k = std::stoul(n.substr(1));
    if (k >= pending.size()) continue;
    const Bytes& c = contents[k];
    std::size_t crcAt = m.start + arc::kOffCrc;
    if (Get16(ReadRange(*packed.source, crcAt, crcAt + 2).data()) != Crc16(c.data(), c.size())) {
      Complain(tool, "arc produced a member that does not match its file");
      return 2;
    }
    fresh[k] = ArcHeaderWithName(packed, m, pending[k].name);
    const Bytes data = ReadRange(*packed.source, m.start + m.headerLength, m.end);
    fresh[k].insert(fresh[k].end(), data.begin(), data.end());
  }
  for (const Bytes& f : fresh) {
    if (f.empty()) {
      Complain(tool, "arc left a file out");
      return 2;
    }
  }
  // Replaced members keep their place; new ones go where the name sorts, as
  // the ARC tools keep their archives in name order.
  std::vector<std::pair<std::string, Bytes>> members;
  for (std::size_t i = 0; i < arc.members.size(); ++i) {
    auto it = std::find_if(pending.begin(), pending.end(), [i](const Pending& p) { return p.replaces == static_cast<long>(i); });
    if (it != pending.end()) {
      members.emplace_back(arc.members[i].name, fresh[static_cast<std::size_t>(it - pending.begin())]);
      Say("Updating: " + arc.members[i].name);
    } else {
      members.emplace_back(arc.members[i].name, memberBytes(arc.members[i]));
    }
  }
  for (std::size_t k = 0; k < pending.size(); ++k) {
    if (pending[k].replaces >= 0) continue;
    auto at = std::find_if(members.begin(), members.end(),
                           [&](const auto& m) { return UpperAscii(m.first) > pending[k].name; });
    members.insert(at, {pending[k].name, fresh[k]});
    Say("  Adding: " + pending[k].name);
  }
  std::vector<Bytes> out;
  for (auto& m : members) out.push_back(std::move(m.second));
  if (!writeArchive(out)) {
    Complain(tool, "cannot write " + words[0] + ": " + LastWriteFailure() +
                     "; the archive is as it was, and no file was moved");
    return 2;
  }
  if (command.has('m')) {
    for (const Pending& p : pending) RemoveSource(*p.file);
  }
  return allFound ? 0 : 1;
}

}  // namespace zepra::cmd

/*
 * Turns the DOS paths of a move or add command into a list of host files, then reads and removes
 * those files. AllInside and OutsideReason judge the typed words alone, without touching the disk.
 * CollectFiles appends an AddFile for each match, and ReadSource later loads its bytes and notes
 * device and inode in that same AddFile. RemoveSource compares against those two values, so it
 * must get the AddFile that ReadSource filled; with an inode of 0 it removes nothing.
 */
#include "cmdproc/add_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "cmdproc/host_files.h"
#include "cmdproc/member_path.h"
#include "cmdproc/selection.h"
#include "platform/dos_find.h"
#include "platform/dos_path.h"

namespace zepra::cmd {

namespace fs = std::filesystem;

namespace {

// The stored form of a typed path: no drive, no leading backslash, no "."
// components. Empty when it would climb out with "..".
bool StoredForm(std::string_view typed, bool keepDirs, std::string& stored) {
  std::string_view rest = typed;
  if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
  MemberPath p = SplitMemberPath(rest);
  std::vector<std::string> parts;
  for (const std::string& c : p.components) {
    if (c == ".") continue;
    // Refused wherever it stands, even where the path would stay inside: "A\..\B" fails as "..\B"
    // does.
    if (c == "..") return false;
    parts.push_back(c);
  }
  // "C:\" or "." leaves no component. Returning here also keeps end() - 1 below valid.
  if (parts.empty()) return false;
  // Without directories only the last component stays: "A\B\C.TXT" is stored as "C.TXT".
  if (!keepDirs) parts.erase(parts.begin(), parts.end() - 1);
  stored = DosForm(parts);
  return true;
}

// Walks depth first and appends the regular files below hostDir. The stored path grows with each
// level even when keepDirs is false; it is then ignored in favour of the bare name.
void AddTree(const std::string& hostDir, const std::string& storedDir, bool keepDirs, std::vector<AddFile>& out) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // A directory that cannot be opened gives an empty range here, so it adds no files and no
  // message.
  for (const fs::directory_entry& e : fs::directory_iterator(hostDir, ec)) entries.push_back(e);
  // The file system lists entries in no fixed order; sorting by path makes the order of added
  // files repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  for (const fs::directory_entry& e : entries) {
    std::string dosName = dos::DosNameOf(e.path().filename().string());
    std::string stored = storedDir.empty() ? dosName : storedDir + "\\" + dosName;
    if (e.is_symlink(ec)) {
      // is_symlink looks at the link, is_regular_file at its target. A link to a file goes on to
      // be added; a dangling link or one to a directory is dropped, so a link cycle cannot make
      // the recursion endless.
      if (!e.is_regular_file(ec)) continue;  // links to directories are never followed
    }
    if (e.is_directory(ec)) {
      AddTree(e.path().string(), stored, keepDirs, out);
    } else if (e.is_regular_file(ec)) {
      out.push_back({e.path().string(), keepDirs ? stored : dosName, HostMtime(e.path().string())});
    }
  }
}

}  // namespace

namespace {

// The handle of the directory a source lies in, walked from the current
// directory (or from its own directory when it lies elsewhere), and its
// name there.
UniqueFd SourceDirectory(const std::string& hostPath, std::string& leaf) {
  std::string base;
  if (char cwd[PATH_MAX]; ::getcwd(cwd, sizeof cwd)) base = cwd;
  std::string prefix = base == "/" ? base : base + "/";
  std::string rest;
  // With the current directory "/w", "/w/A/B.TXT" gives base "/w" and rest "A/B.TXT", so A is
  // walked and B.TXT is the leaf. A path elsewhere has its whole parent as base and nothing left
  // to walk.
  if (!base.empty() && hostPath.starts_with(prefix)) {
    rest = hostPath.substr(prefix.size());
  } else {
    fs::path p(hostPath);
    base = p.parent_path().string();
    rest = p.filename().string();
  }
  std::vector<std::string> components;
  for (std::size_t at = 0; at <= rest.size();) {
    std::size_t slash = rest.find('/', at);
    if (slash == std::string::npos) slash = rest.size();
    // Empty pieces from doubled slashes are skipped.
    if (slash > at) components.push_back(rest.substr(at, slash - at));
    at = slash + 1;
  }
  if (components.empty()) return {};
  leaf = components.back();
  components.pop_back();
  // The starting directory is opened by its path, links included; the strict walk begins below it.
  UniqueFd top(::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.ok()) return {};
  return OpenDirectoryBelow(top.get(), components, false);
}

}  // namespace

bool ReadSource(const AddFile& f, Bytes& out, std::string* why) {
  auto fail = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  std::string leaf;
  UniqueFd dir = SourceDirectory(f.hostPath, leaf);
  if (!dir.ok()) return fail(errno == ELOOP || errno == ENOTDIR ? "a link on the way, not followed" : "cannot open");
  // O_NONBLOCK keeps a FIFO from hanging the open. The type is checked on the open handle
  // afterwards, so the file tested is the file read.
  UniqueFd fd(::openat(dir.get(), leaf.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (f.follow ? 0 : O_NOFOLLOW)));
  if (!fd.ok()) return fail(errno == ELOOP ? "a link, not followed" : errno == ENOENT ? "not found" : "cannot open");
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("is not a regular file");
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t have = 0;
  while (have < out.size()) {
    ssize_t n = ::read(fd.get(), out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  // The size was fixed by fstat: a file that shrank meanwhile fails here, and bytes appended later
  // are not read.
  if (have != out.size()) return fail("cannot read");
  // Noted only after a complete read, so a failed first read leaves inode 0 and RemoveSource keeps
  // the file.
  f.device = st.st_dev;
  f.inode = st.st_ino;
  return true;
}

void RemoveSource(const AddFile& f) {
  std::string leaf;
  UniqueFd dir = SourceDirectory(f.hostPath, leaf);
  struct stat st {};
  // The name itself is examined, not a link's target. A file read through a link therefore differs
  // in inode from the link, and neither is removed.
  if (!dir.ok() || ::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (f.inode == 0 || st.st_dev != f.device || st.st_ino != f.inode) return;
  ::unlinkat(dir.get(), leaf.c_str(), 0);
}

std::string OutsideReason(std::string_view word, bool withDrive) {
  std::string_view rest = word;
  bool drive = rest.size() >= 2 && rest[1] == ':';
  // Any second character ':' counts as a drive, whatever the first one is.
  if (drive && !withDrive) return "a drive in the name";
  if (drive) rest.remove_prefix(2);
  MemberPath p = SplitMemberPath(rest);
  if (p.absolute && !withDrive) return "a leading \\ or / in the name";
  for (const std::string& c : p.components) {
    if (c == "..") return "\"..\" in the name";
  }
  // What is left must not name a drive or stream either.
  for (const std::string& c : p.components) {
    for (std::size_t i = 0; i < c.size(); ++i) {
      // A double-byte character is stepped over whole, so its second byte is never tested as a
      // character of its own.
      if (IsSjisPair(c, i)) {
        ++i;
      } else if (c[i] == ':') {
        // Catches colons further in, such as "DIR\C:X", or "D:\X:Y" when a drive is allowed.
        return "a drive in the name";
      }
    }
  }
  return {};
}

// Goes on after a refusal so that each bad word gets its message. The message says nothing was
// moved or added, so call this before any file is touched.
bool AllInside(std::string_view tool, const std::vector<std::string>& words, bool withDrive) {
  bool ok = true;
  for (const std::string& w : words) {
    std::string why = OutsideReason(w, withDrive);
    if (why.empty()) continue;
    Complain(tool, w + ": refused, outside the current directory (" + why + "); nothing was moved or added");
    ok = false;
  }
  return ok;
}

// A failing word does not stop the others: out keeps the files already found even when the result
// is false.
bool CollectFiles(std::string_view tool, const std::vector<std::string>& words, bool keepDirs, bool recurse,
                  std::vector<AddFile>& out) {
  bool ok = true;
  for (const std::string& word : words) {
    std::string stored;
    if (!StoredForm(word, keepDirs, stored)) {
      Complain(tool, word + ": cannot be stored under that name");
      ok = false;
      continue;
    }
    std::string last = LastComponent(word);
    if (last.find_first_of("*?") != std::string::npos) {
      // For "A\B*.TXT" the last component has 6 characters; cutting them off both strings leaves
      // "A\" for the host lookup and for the stored name. Without directories stored is only
      // "B*.TXT", which leaves nothing.
      std::string dirPart = word.substr(0, word.size() - last.size());
      std::string storedDir = stored.substr(0, stored.size() - last.size());
      dos::FindData data;
      int rc = dos::FindFirst(AbsoluteDosPath(word), 0x27, data);
      bool any = false;
      while (rc == 0) {
        const dos::FindEntry& e = data.entry;
        // Wildcards take files only; a matching directory is passed over even with recurse, and a
        // pattern matching nothing else ends as "no such file".
        if (!(e.attributes & dos::kAttrDirectory)) {
          std::string host = HostPathOf(dirPart + e.name);
          out.push_back({host, keepDirs ? storedDir + e.name : e.name, HostMtime(host)});
          any = true;
        }
        rc = dos::FindNext(data);
      }
      if (!any) {
        Complain(tool, word + ": no such file");
        ok = false;
      }
      continue;
    }
    std::string host = HostPathOf(word);
    std::error_code ec;
    // A directory without recurse fails both tests and is reported as no such file. With recurse,
    // an empty one adds nothing and is no error.
    if (!host.empty() && fs::is_directory(host, ec) && recurse) {
      AddTree(host, stored, keepDirs, out);
    } else if (!host.empty() && fs::is_regular_file(host, ec)) {
      out.push_back({host, stored, HostMtime(host)});
    } else {
      Complain(tool, word + ": no such file");
      ok = false;
    }
  }
  return ok;
}

}  // namespace zepra::cmd

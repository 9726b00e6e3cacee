/*
 * FindFirst cuts the pattern into directory and name part, reads the whole directory at once and
 * stores the sorted matches in FindData; FindNext only hands out that snapshot, so later changes
 * on disk do not show. Names and patterns are compared by Shift-JIS character, since the second
 * byte of a pair can equal '\\' or a letter.
 */
#include "platform/dos_find.h"
#include "text/sjis.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dos_dir.h"
#include "platform/dos_internal.h"
#include "platform/dos_path.h"

namespace zepra::dos {
namespace {


// The characters of a Shift-JIS string: a valid pair is one character.
std::vector<std::string_view> Characters(std::string_view s) {
  // The pieces point into s, which must outlive them. A lead byte without a valid trail byte
  // stands alone, so no byte is lost.
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (IsSjisLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
        IsSjisTrail(static_cast<unsigned char>(s[i + 1]))) {
      out.push_back(s.substr(i, 2));
      ++i;
    } else {
      out.push_back(s.substr(i, 1));
    }
  }
  return out;
}

bool SameChar(std::string_view a, std::string_view b) { return EqualNoCaseSjis(a, b); }

// '*' any run, '?' any one character.
bool Glob(const std::vector<std::string_view>& name, std::size_t n, const std::vector<std::string_view>& pat,
          std::size_t p) {
  // starP is the latest '*' and starN the name position where its run ends. On a mismatch that run
  // grows by one character and matching resumes after the star: for "AAB" against "*AB", the B
  // fails on the second A, the star takes the first A, and "AB" then fits.
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // A '*' in the pattern is kept out of the literal comparison, as a host name may itself
    // contain one.
    if (p < pat.size() && (pat[p] == "?" || (pat[p] != "*" && SameChar(pat[p], name[n])))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == "*") {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == "*") ++p;
  // Stars left over can stand for nothing; any other remainder means the name ended too soon.
  return p == pat.size();
}


// Where the pattern's last component begins.
std::size_t LastComponentStart(std::string_view pattern) {
  // A drive prefix belongs to the directory part: "C:*.TXT" gives 2, "C:\DIR\*.TXT" gives 7.
  std::size_t start = (pattern.size() >= 2 && pattern[1] == ':') ? 2 : 0;
  for (std::size_t i = start; i < pattern.size(); ++i) {
    auto b = static_cast<unsigned char>(pattern[i]);
    if (IsSjisLead(b) && i + 1 < pattern.size() && IsSjisTrail(static_cast<unsigned char>(pattern[i + 1]))) {
      ++i;
      continue;
    }
    if (b == '\\' || b == '/') start = i + 1;
  }
  return start;
}

}  // namespace

bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  // "*.*" and a final ".*" also take names without a dot, as DOS does.
  if (pattern == "*.*") pattern = "*";
  auto n = Characters(name);
  auto p = Characters(pattern);
  if (Glob(n, 0, p, 0)) return true;
  // "README.*" fails on "README" at the dot, so it is tried again as "README". A name with a dot
  // gets no second try: "A.B" does not match "A.B.*".
  if (p.size() >= 2 && p[p.size() - 1] == "*" && p[p.size() - 2] == "." &&
      std::find(n.begin(), n.end(), std::string_view(".")) == n.end()) {
    p.resize(p.size() - 2);
    return Glob(n, 0, p, 0);
  }
  return false;
}

namespace detail {

EntryFacts FactsOf(const std::string& hostPath, std::string_view dosName) {
  EntryFacts f;
  struct stat st {};
  // An entry removed since the directory was read ends here with ok false, and FindFirst skips it.
  if (::lstat(hostPath.c_str(), &st) != 0) return f;
  f.ok = true;
  if (S_ISLNK(st.st_mode)) {
    // Stays set although st is replaced by the target's data below, so a link to a directory can
    // still be told from a real one.
    f.isLink = true;
    struct stat target {};
    // A link to a file behaves as the file; a dangling one as an empty file.
    if (::stat(hostPath.c_str(), &target) == 0) st = target;
  }
  bool dotEntry = dosName == "." || dosName == "..";
  if (S_ISDIR(st.st_mode)) {
    f.attributes = kAttrDirectory;
  } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
    f.attributes = kAttrArchive;
    // The mode bits are tested too because the access check succeeds for root even on a file with
    // no write bit.
    if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) != 0)
      f.attributes |= kAttrReadOnly;
    // A dangling link's own st_size is the length of its target path, hence 0.
    f.size = S_ISREG(st.st_mode) ? st.st_size : 0;
  } else {
    f.attributes = kAttrSystem;
  }
  if (!dotEntry && !dosName.empty() && dosName[0] == '.') f.attributes |= kAttrHidden;
  if (detail::IsPseudoFileSystem(hostPath)) f.attributes |= kAttrSystem;
  f.mtime = st.st_mtim.tv_sec;
  f.mtimeNs = st.st_mtim.tv_nsec;
  return f;
}

}  // namespace detail

int FindFirst(std::string_view pattern, std::uint8_t attributeMask, FindData& data) {
  data = FindData{};
  std::size_t cut = LastComponentStart(pattern);
  std::string_view namePattern = pattern.substr(cut);
  std::string dirPart(pattern.substr(0, cut));
  // "*.TXT" becomes "." and "C:*.TXT" becomes "C:.", a path relative to the current directory
  // rather than the root.
  if (dirPart.empty() || (dirPart.size() == 2 && dirPart[1] == ':')) dirPart += '.';
  auto parts = detail::SplitDosPath(dirPart);
  if (!parts) return kErrPathNotFound;
  auto dir = detail::ResolveHost(*parts);
  struct stat st {};
  if (!dir.exists || ::stat(dir.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kErrPathNotFound;
  if (namePattern.empty()) return kErrFileNotFound;

  // With mask 10h this is 06h: directories pass, hidden and system entries do not. One excluded
  // bit is enough to drop an entry, so a hidden directory stays out. Read-only and archive never
  // exclude.
  const std::uint8_t excluded = static_cast<std::uint8_t>(~attributeMask & (kAttrHidden | kAttrSystem | kAttrDirectory));
  auto consider = [&](std::string hostName, std::string dosName) {
    // The name is tested first so that only matching entries cost a stat.
    if (!MatchesDosPattern(dosName, namePattern)) return;
    auto facts = detail::FactsOf(detail::JoinHost(dir.host, hostName), dosName);
    if (!facts.ok || (facts.attributes & excluded)) return;
    FindEntry e;
    e.name = std::move(dosName);
    e.attributes = facts.attributes;
    DosStamp stamp = DosStampOf(facts.mtime);
    e.time = stamp.time;
    e.date = stamp.date;
    e.size = facts.size;
    e.isLink = facts.isLink;
    data.pending.push_back(std::move(e));
  };
  // No components means the drive's root. The two dot entries still have to pass the pattern and
  // the mask.
  if (!parts->components.empty()) {
    consider(".", ".");
    consider("..", "..");
  }
  // Sorting starts after the dot entries; otherwise a name such as "!A" would come before them.
  std::size_t dots = data.pending.size();
  for (DosDirEntry& e : ReadDosDirectory(dir.host)) consider(std::move(e.hostName), std::move(e.dosName));
  std::sort(data.pending.begin() + static_cast<std::ptrdiff_t>(dots), data.pending.end(),
            [](const FindEntry& a, const FindEntry& b) { return a.name < b.name; });
  if (data.pending.empty()) return kErrFileNotFound;
  return FindNext(data) == kErrNone ? kErrNone : kErrFileNotFound;
}

int FindNext(FindData& data) {
  if (data.next >= data.pending.size()) return kErrNoMoreFiles;
  data.entry = data.pending[data.next++];
  return kErrNone;
}

namespace detail {

bool IsPseudoFileSystem(std::string_view host) {
  for (std::string_view root : {"/proc", "/sys", "/dev", "/run"}) {
    // The character after the root must be '/' or the end, so "/devel" is not taken for "/dev".
    if (host.size() >= root.size() && host.substr(0, root.size()) == root &&
        (host.size() == root.size() || host[root.size()] == '/'))
      return true;
  }
  return false;
}

}  // namespace detail
}  // namespace zepra::dos

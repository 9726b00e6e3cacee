/*
 * Turns DOS paths in code page 932 into host paths and back, and settles which directory entry a
 * DOS name means. A DOS path is split into a drive and components, then ResolveHost goes down from
 * the drive's root, reading directories as it goes and matching names through a case-blind key.
 * The way back picks a drive for an absolute host path and names its parts one after another. Both
 * ways rest on the same twin rule, so a mangled name handed out in one direction is found again in
 * the other. The drive map comes from detail::State().
 */
#include "platform/dos_path.h"
#include "text/cp932.h"
#include "text/sjis.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <numeric>
#include <unordered_set>

#include "platform/dos_internal.h"

namespace zepra::dos {
namespace {


bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether s is one well-formed UTF-8 character (no overlong form, no
// surrogate, at most U+10FFFF).
bool ValidUtf8Char(std::string_view s) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  for (std::size_t k = 1; k < s.size(); ++k)
    if ((b(k) & 0xC0) != 0x80) return false;
  unsigned cp = 0;
  if (s.size() == 2) cp = (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
  else if (s.size() == 3) cp = (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
  else if (s.size() == 4) cp = (b(0) & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
  else return false;
  // Indexed by length: the smallest code point that needs that many bytes. C0h AFh decodes to 2Fh,
  // which is below 80h, so this overlong slash is refused.
  static constexpr unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  return cp >= kMin[s.size()] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // A continuation byte (80h to BFh) in lead position gets length 0 and fails the string. The
    // length is checked against what is left before substr, so a character cut off at the end
    // fails as well.
    const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (len == 0 || len > s.size() - i || !ValidUtf8Char(s.substr(i, len))) return false;
    i += len;
  }
  return true;
}


// Host path made absolute against the working directory, "." and ".."
// applied lexically.
std::string AbsoluteHost(std::string_view hostPath) {
  std::string path;
  if (hostPath.empty() || hostPath[0] != '/') {
    std::string cwd(4096, '\0');
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE) return {};
      cwd.resize(cwd.size() * 2);
    }
    path.assign(cwd.c_str());
    path += '/';
  }
  path += hostPath;
  std::vector<std::string_view> parts;
  std::string_view rest = path;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root ".." is dropped: "/a/../../b" becomes "/b". Links are not looked at, so
      // "/link/.." is "/" wherever the link points.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (auto p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

// Whether host path lies at or below root; rest gets what follows it.
bool UnderRoot(std::string_view path, std::string_view root, std::string_view& rest) {
  // path must be absolute, as AbsoluteHost makes it. The root "/" is handled apart because it
  // already ends in the separator that the test further down expects after the root.
  if (root == "/") {
    rest = path.substr(1);
    return true;
  }
  if (path.size() < root.size() || path.substr(0, root.size()) != root) return false;
  if (path.size() == root.size()) {
    rest = {};
    return true;
  }
  // Without this test the root "/data/ab" would claim "/data/abc", which merely starts with the
  // same letters.
  if (path[root.size()] != '/') return false;
  rest = path.substr(root.size() + 1);
  return true;
}


// The case-blind key of a DOS name.
std::string FoldKey(std::string_view dosName) {
  std::string key(dosName);
  StrUpperSjis(key);
  return key;
}

// The host names of a directory's entries, "." and ".." left out; nullopt
// when it cannot be read.
std::optional<std::vector<std::string>> HostNamesIn(const std::string& hostDir) {
  DIR* dir = ::opendir(hostDir.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

constexpr unsigned kShortTagTries = 64;

// dosName with "~XXXX" before its extension (a leading dot starts none);
// the digits hash the host name, so they stay from run to run.
std::string Mangled(std::string_view dosName, std::string_view hostName, unsigned salt) {
  // FNV-1a over the bytes of the host name, not of the DOS name: twins may share the same DOS
  // bytes and would then get the same digits.
  std::uint32_t h = 2166136261u;
  auto mix = [&](unsigned char b) {
    h ^= b;
    h *= 16777619u;
  };
  for (char c : hostName) mix(static_cast<unsigned char>(c));
  // Salt 0 adds nothing, so the first try depends on the host name alone; a later salt goes in low
  // byte first.
  for (unsigned s = salt; s != 0; s >>= 8) mix(static_cast<unsigned char>(s & 0xFF));
  // Four digits tell apart any twins a disk really holds; a crafted
  // directory of more case variants of one name than four digits can
  // count gets eight, so the search for a free name always ends.
  char tag[12];
  if (salt < kShortTagTries) {
    std::snprintf(tag, sizeof tag, "%c%04X", kMangleMark, static_cast<unsigned>((h ^ (h >> 16)) & 0xFFFF));
  } else {
    std::snprintf(tag, sizeof tag, "%c%08X", kMangleMark, static_cast<unsigned>(h));
  }
  std::size_t dot = LastSjisChar(dosName, '.');
  if (dot == std::string_view::npos || dot == 0) dot = dosName.size();
  std::string out(dosName.substr(0, dot));
  out += tag;
  out += dosName.substr(dot);
  return out;
}

// Whether an entry's plain DOS name has key (ASCII names without a
// conversion, most told apart by their length).
bool PlainKeyIs(std::string_view hostName, std::string_view key) {
  if (IsAscii(hostName)) return hostName.size() == key.size() && EqualNoCaseSjis(hostName, key);
  return FoldKey(DosNameOf(hostName)) == key;
}

}  // namespace

// The DOS name of names[i] among its directory's entries: its plain name
// unless a twin comes before it in byte order.
std::string DosNameAmong(const std::vector<std::string>& names, std::size_t i) {
  std::string plain = DosNameOf(names[i]);
  const std::string key = FoldKey(plain);
  // The strict comparison leaves out the entry itself. Without an earlier twin one pass is enough;
  // otherwise the whole assignment is made, because the salt an entry ends up with depends on the
  // names already taken.
  for (const std::string& n : names)
    if (n < names[i] && PlainKeyIs(n, key)) return std::move(AssignDosNames(names)[i]);
  return plain;
}

namespace {

}  // namespace

// Bytes that cannot be converted stand for themselves, so a host entry has a DOS name in any case,
// and EntryNamedBy, which puts host names through this same rule, can still match it.
std::string DosNameOf(std::string_view hostName) {
  if (IsAscii(hostName)) return std::string(hostName);
  if (auto converted = Utf8ToCp932(hostName)) return *converted;
  return std::string(hostName);
}

std::string HostNameFor(std::string_view dosName) {
  if (IsAscii(dosName)) return std::string(dosName);
  if (auto converted = Cp932ToUtf8(dosName)) return *converted;
  return std::string(dosName);
}

std::string Cp932FromUnicodeName(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (len > utf8.size() - i) len = 1;
    auto converted = len > 1 ? Utf8ToCp932(utf8.substr(i, len)) : std::nullopt;
    if (converted && !converted->empty()) {
      out += *converted;
      i += len;
    } else {
      // A well-formed character that CP932 lacks costs one placeholder and is passed over whole:
      // "caf\xC3\xA9" becomes "caf" and one mark, while a lone C3h costs a mark for its one byte.
      out += kNamePlaceholder;
      // An invalid sequence is passed over a byte at a time.
      i += converted || len == 1 || !ValidUtf8Char(utf8.substr(i, len)) ? 1 : len;
    }
  }
  return out;
}


std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames) {
  std::vector<std::string> dos(hostNames.size());
  std::vector<std::string> keys(hostNames.size());
  for (std::size_t i = 0; i < hostNames.size(); ++i) {
    dos[i] = DosNameOf(hostNames[i]);
    keys[i] = FoldKey(dos[i]);
  }
  std::vector<std::size_t> order(hostNames.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Twins end up side by side, with the first in byte order leading its group. The outcome then
  // depends on the set of names and not on the order in which the directory returned them.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return keys[a] != keys[b] ? keys[a] < keys[b] : hostNames[a] < hostNames[b];
  });
  bool anyTwin = false;
  for (std::size_t k = 1; k < order.size() && !anyTwin; ++k) anyTwin = keys[order[k]] == keys[order[k - 1]];
  if (!anyTwin) return dos;
  // Holds the plain keys of all entries, so a mangled name cannot clash with a file that really is
  // called, say, "Foo~3A2F".
  std::vector<std::string> taken(keys);
  std::sort(taken.begin(), taken.end());
  auto isTaken = [&](const std::string& key) { return std::binary_search(taken.begin(), taken.end(), key); };
  std::unordered_set<std::string> added;
  for (std::size_t k = 1; k < order.size(); ++k) {
    const std::size_t i = order[k];
    // The leader of a group keeps its plain name. With FOO, Foo and foo, FOO comes first in byte
    // order and stays, while Foo and foo go on to the salt loop.
    if (keys[i] != keys[order[k - 1]] || hostNames[i] == hostNames[order[k - 1]]) continue;
    for (unsigned salt = 0;; ++salt) {
      std::string candidate = Mangled(dos[i], hostNames[i], salt);
      std::string key = FoldKey(candidate);
      // The insert both tests and reserves the key; a clash with a plain or an earlier mangled key
      // moves on to the next salt.
      if (isTaken(key) || !added.insert(key).second) continue;
      dos[i] = std::move(candidate);
      break;
    }
  }
  return dos;
}

std::size_t EntryNamedBy(const std::vector<std::string>& hostNames, std::string_view dosName) {
  const std::string key = FoldKey(dosName);
  // A plain match wins over a mangled one, and among plain matches the smallest host name wins,
  // which is the entry AssignDosNames lets keep its plain name.
  std::size_t found = std::string::npos;
  for (std::size_t i = 0; i < hostNames.size(); ++i)
    if ((found == std::string::npos || hostNames[i] < hostNames[found]) && PlainKeyIs(hostNames[i], key)) found = i;
  // A mangled name contains the mark, so without it the costly assignment of names for the whole
  // directory can be spared.
  if (found != std::string::npos || dosName.find(kMangleMark) == std::string_view::npos) return found;
  std::vector<std::string> dos = AssignDosNames(hostNames);
  for (std::size_t i = 0; i < dos.size(); ++i)
    if (FoldKey(dos[i]) == key) return i;
  return std::string::npos;
}

EntryIndex::EntryIndex(std::vector<std::string> hostNames) : names_(std::move(hostNames)) {
  first_.reserve(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i) Index(i);
}

// first_ keeps the index of the smallest host name for a key. When FOO is added after Foo, the key
// moves over to FOO, while Foo keeps its index in names_.
void EntryIndex::Index(std::size_t i) {
  // PlainKeyIs(name, key) holds exactly for this key.
  auto [it, fresh] = first_.try_emplace(FoldKey(DosNameOf(names_[i])), i);
  if (!fresh && names_[i] < names_[it->second]) it->second = i;
}

std::size_t EntryIndex::Find(std::string_view dosName) const {
  auto it = first_.find(FoldKey(dosName));
  if (it != first_.end()) return it->second;
  if (dosName.find(kMangleMark) == std::string_view::npos) return std::string::npos;
  // Mangled names are not held in the index because an added entry can change them: Foo has its
  // plain name until FOO comes, and a mangled one after.
  return EntryNamedBy(names_, dosName);
}

std::size_t EntryIndex::Add(std::string hostName) {
  names_.push_back(std::move(hostName));
  Index(names_.size() - 1);
  return names_.size() - 1;
}

std::vector<DosDirEntry> ReadDosDirectory(std::string_view hostDir) {
  std::vector<DosDirEntry> out;
  auto names = HostNamesIn(std::string(hostDir));
  if (!names) return out;
  // Names are assigned before the loop below moves the host names away.
  std::vector<std::string> dos = AssignDosNames(*names);
  out.reserve(names->size());
  for (std::size_t i = 0; i < names->size(); ++i) out.push_back({std::move((*names)[i]), std::move(dos[i])});
  return out;
}

std::string DosNameIn(std::string_view hostDir, std::string_view hostName) {
  auto names = HostNamesIn(std::string(hostDir));
  if (!names) return DosNameOf(hostName);
  auto it = std::find(names->begin(), names->end(), hostName);
  if (it == names->end()) return DosNameOf(hostName);
  return DosNameAmong(*names, static_cast<std::size_t>(it - names->begin()));
}

std::string ShownName(std::string_view dosName) {
  auto printable = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return b >= 0x20 && b != 0x7F;
    });
  };
  // The UTF-8 test has to come before the CP932 one: the bytes C3h A9h also read as two half-width
  // katakana there. UTF-8 that does convert to CP932 is passed on, since DosNameOf would have
  // converted such a host name and not kept its raw bytes.
  std::string shown;
  if (IsAscii(dosName)) {
    if (printable(dosName)) return std::string(dosName);
    shown.assign(dosName);
  } else if (ValidUtf8(dosName) && !Utf8ToCp932(dosName)) {
    shown = Cp932FromUnicodeName(dosName);  // the raw bytes of a UTF-8 host name
  } else if (Cp932ToUtf8(dosName)) {
    if (printable(dosName)) return std::string(dosName);
    shown.assign(dosName);
  } else {
    shown = Cp932FromUnicodeName(dosName);  // no text in either: a placeholder a byte
  }
  // Control bytes are never trail bytes, so they can be replaced one by one.
  std::string out;
  out.reserve(shown.size());
  for (char c : shown) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) out += kNamePlaceholder;
    else out += c;
  }
  return out;
}

std::string HostPath(std::string_view dosPath) {
  auto parts = detail::SplitDosPath(dosPath);
  if (!parts) return {};
  return detail::ResolveHost(*parts).host;
}

std::string DosPathOf(std::string_view hostPath) {
  std::string absolute = AbsoluteHost(hostPath);
  if (absolute.empty()) return {};
  auto& layer = detail::State();
  int best = -1;
  std::size_t bestLength = 0;
  std::string_view bestRest;
  for (int i = 0; i < 26; ++i) {
    const auto& d = layer.drives[static_cast<std::size_t>(i)];
    std::string_view rest;
    if (!d.mapped || !UnderRoot(absolute, d.root, rest)) continue;
    // The longest root wins: with C: at "/" and W: at "/work", "/work/a" becomes W:\a. Of drives
    // with the same root the first letter is kept.
    if (best < 0 || d.root.size() > bestLength) {
      best = i;
      bestLength = d.root.size();
      bestRest = rest;
    }
  }
  if (best < 0) return {};
  std::string out;
  out += char('A' + best);
  out += ":\\";
  bool first = true;
  // Each entry by the DOS name it has in its directory, so that the path
  // names the very entries the host path does.
  std::string hostDir = layer.drives[static_cast<std::size_t>(best)].root;
  bool exists = true;
  while (!bestRest.empty()) {
    std::size_t slash = bestRest.find('/');
    std::string_view part = bestRest.substr(0, slash);
    bestRest = slash == std::string_view::npos ? std::string_view() : bestRest.substr(slash + 1);
    if (!first) out += '\\';
    std::string host = detail::JoinHost(hostDir, part);
    struct stat st {};
    // Once a part is missing nothing below it can exist, so lstat and the directory reads stop and
    // the plain name rule takes over. lstat lets a dangling link count as an entry.
    exists = exists && ::lstat(host.c_str(), &st) == 0;
    out += exists ? DosNameIn(hostDir, part) : DosNameOf(part);
    hostDir = std::move(host);
    first = false;
  }
  return out;
}

std::string ExactDosPath(std::string_view typed) {
  if (typed.empty() || typed[0] != '/') return std::string(typed);
  const std::string dosReading = HostPath(typed);
  const std::string hostReading = AbsoluteHost(typed);
  std::string_view dosView = dosReading, hostView = hostReading;
  while (dosView.size() > 1 && dosView.back() == '/') dosView.remove_suffix(1);
  // Only a difference in case alone means a twin was hit. With FOO and Foo in /work and the
  // current drive at "/", "/work/Foo" reads as "/work/FOO", so the path is rebuilt with Foo's
  // mangled name; equal paths or wholly different ones stay as typed.
  if (dosView == hostView || dosView.size() != hostView.size() || !EqualNoCaseSjis(dosView, hostView))
    return std::string(typed);
  std::string exact = DosPathOf(typed);
  if (exact.empty()) return std::string(typed);
  if (typed.back() == '/' && exact.back() != '\\') exact += '\\';
  return exact;
}

namespace detail {

std::vector<std::string> SplitComponents(std::string_view path, bool keepEmpty) {
  std::vector<std::string> out;
  std::string current;
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto b = static_cast<unsigned char>(path[i]);
    // A trail byte can be 5Ch, the code of the backslash: 95h 5Ch is one character and must be
    // copied as a pair, or the name would be cut in two.
    if (IsSjisLead(b) && i + 1 < path.size() && IsSjisTrail(static_cast<unsigned char>(path[i + 1]))) {
      current += path[i];
      current += path[++i];
      continue;
    }
    if (b == '\\' || b == '/') {
      if (keepEmpty || !current.empty()) out.push_back(std::move(current));
      current.clear();
      continue;
    }
    current += path[i];
  }
  // With keepEmpty "a\" gives "a" and "", and an empty path gives one empty component; without it
  // they give "a" and nothing.
  if (keepEmpty || !current.empty()) out.push_back(std::move(current));
  return out;
}

std::optional<DosParts> SplitDosPath(std::string_view dosPath) {
  auto& layer = State();
  DosParts parts;
  std::string_view rest = dosPath;
  // Something like "1:x" has no drive letter and stays whole, as a component on the current drive.
  if (rest.size() >= 2 && rest[1] == ':' && DriveIndex(rest[0]) >= 0) {
    parts.drive = char('A' + DriveIndex(rest[0]));
    rest.remove_prefix(2);
  } else {
    parts.drive = layer.currentDrive;
  }
  const Drive& drive = layer.drives[static_cast<std::size_t>(parts.drive - 'A')];
  if (!drive.mapped) return std::nullopt;
  bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  std::vector<std::string> raw;
  // A relative path starts in the named drive's own directory: with SRC\LIB current on D:,
  // "D:..\a" yields SRC and a.
  if (!absolute) raw = SplitComponents(drive.cwd);
  for (auto& c : SplitComponents(rest)) raw.push_back(std::move(c));
  for (auto& c : raw) {
    if (c == ".") continue;
    if (c == "..") {
      if (!parts.components.empty()) parts.components.pop_back();
      continue;
    }
    parts.components.push_back(std::move(c));
  }
  return parts;
}

std::string JoinHost(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

HostLookup ResolveHost(const DosParts& parts) {
  HostLookup result;
  const Drive& drive = State().drives[static_cast<std::size_t>(parts.drive - 'A')];
  result.host = drive.root;
  for (const auto& component : parts.components) {
    if (result.exists) {
      // The entry whose DOS name this is, without regard to case: of the
      // entries with that plain name the first in byte order, else the
      // one that has it as its mangled name. Never another twin.
      if (auto names = HostNamesIn(result.host)) {
        std::size_t i = EntryNamedBy(*names, component);
        if (i != std::string::npos) {
          result.realNames.push_back(DosNameAmong(*names, i));
          result.host = JoinHost(result.host, (*names)[i]);
          continue;
        }
      }
      // Reached when the directory cannot be read or no entry matches; from then on the rest is
      // built by the name rule with no more reading.
      result.exists = false;
    }
    result.host = JoinHost(result.host, HostNameFor(component));
    result.realNames.push_back(component);
  }
  return result;
}

int DosErrorOf(int hostErrno) {
  switch (hostErrno) {
    case 0: return kErrNone;
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kErrPathNotFound;
    case EMFILE: case ENFILE: return kErrTooManyOpen;
    case EEXIST: return kErrFileExists;
    case EXDEV: return kErrNotSameDevice;
    case EBUSY: return kErrCurrentDirectory;
    // Also takes in errors without a case above, such as EACCES, EPERM and EROFS, so a failure is
    // not reported as kErrNone.
    default: return kErrAccessDenied;
  }
}

}  // namespace detail
}  // namespace zepra::dos

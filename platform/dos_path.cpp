#include "platform/dos_path.h"
#include "text/cp932.h"
#include "text/sjis.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
  static constexpr unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  return cp >= kMin[s.size()] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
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
  if (root == "/") {
    rest = path.substr(1);
    return true;
  }
  if (path.size() < root.size() || path.substr(0, root.size()) != root) return false;
  if (path.size() == root.size()) {
    rest = {};
    return true;
  }
  if (path[root.size()] != '/') return false;
  rest = path.substr(root.size() + 1);
  return true;
}

}  // namespace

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
      out += kNamePlaceholder;
      // An invalid sequence is passed over a byte at a time.
      i += converted || len == 1 || !ValidUtf8Char(utf8.substr(i, len)) ? 1 : len;
    }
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
  while (!bestRest.empty()) {
    std::size_t slash = bestRest.find('/');
    std::string_view part = bestRest.substr(0, slash);
    bestRest = slash == std::string_view::npos ? std::string_view() : bestRest.substr(slash + 1);
    if (!first) out += '\\';
    out += DosNameOf(part);
    first = false;
  }
  return out;
}

namespace detail {

std::vector<std::string> SplitComponents(std::string_view path, bool keepEmpty) {
  std::vector<std::string> out;
  std::string current;
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto b = static_cast<unsigned char>(path[i]);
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
  if (keepEmpty || !current.empty()) out.push_back(std::move(current));
  return out;
}

std::optional<DosParts> SplitDosPath(std::string_view dosPath) {
  auto& layer = State();
  DosParts parts;
  std::string_view rest = dosPath;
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
    std::string exact = HostNameFor(component);
    if (result.exists) {
      struct stat st {};
      std::string candidate = JoinHost(result.host, exact);
      if (::lstat(candidate.c_str(), &st) == 0) {
        result.host = std::move(candidate);
        result.realNames.push_back(component);
        continue;
      }
      // No entry of exactly that name: look for one whose DOS name matches
      // without regard to case (the lowest in byte order when several do).
      std::string found;
      std::string foundDos;
      if (DIR* dir = ::opendir(result.host.c_str())) {
        while (dirent* e = ::readdir(dir)) {
          std::string_view name = e->d_name;
          if (name == "." || name == "..") continue;
          std::string dosName = DosNameOf(name);
          if (!EqualNoCaseSjis(dosName, component)) continue;
          if (found.empty() || name < std::string_view(found)) {
            found.assign(name);
            foundDos = std::move(dosName);
          }
        }
        ::closedir(dir);
      }
      if (!found.empty()) {
        result.host = JoinHost(result.host, found);
        result.realNames.push_back(std::move(foundDos));
        continue;
      }
      result.exists = false;
    }
    result.host = JoinHost(result.host, exact);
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
    default: return kErrAccessDenied;
  }
}

}  // namespace detail
}  // namespace zepra::dos

#include "platform/dos_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <unordered_map>

#include "platform/dos_drives.h"
#include "platform/dos_path.h"
#include "text/sjis.h"

namespace zepra::dos {
namespace {

std::map<std::string, std::string, std::less<>>& Env() {
  static std::map<std::string, std::string, std::less<>> env;
  return env;
}

bool IsRegularFile(const std::string& host) {
  struct stat st {};
  return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsAsciiName(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool NameMatches(const char* hostName, std::string_view fileName) {
  const std::string_view name(hostName);
  // An ASCII host name is its own DOS name: only one of the same length
  // can match, and most are told apart without a conversion.
  if (IsAsciiName(name)) return name.size() == fileName.size() && EqualNoCaseSjis(name, fileName);
  return EqualNoCaseSjis(DosNameOf(name), fileName);
}

// Which of the names a directory holds (without regard to case), kept
// while the directory's change time stands: every load asks for the same
// tools along a PATH of thousands of entries, and a case-blind look-up
// reads each directory whole. Only the answers are kept, never the names.
struct DirAnswers {
  struct timespec changed {};
  bool settled = false;  // changed long enough before the reading to trust the stamp
  std::unordered_map<std::string, bool> held;  // upper-cased name -> found
};

std::string UpperKey(std::string_view name) {
  std::string key(name);
  StrUpperSjis(key);
  return key;
}

// found[i] for each fileNames[i]; the directory is read at most once.
std::vector<bool> HoldsNames(const std::string& hostDir, const std::vector<std::string_view>& fileNames) {
  static std::unordered_map<std::string, DirAnswers> cache;
  std::vector<bool> found(fileNames.size(), false);
  struct stat st {};
  if (hostDir.empty() || ::stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return found;
  DirAnswers& dir = cache[hostDir];
  if (!dir.settled || dir.changed.tv_sec != st.st_mtim.tv_sec || dir.changed.tv_nsec != st.st_mtim.tv_nsec) {
    dir.held.clear();
    dir.changed = st.st_mtim;
    // Stamps are coarse: an entry made just after a change may keep the
    // stamp, so a directory changed in the last seconds is read again.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    dir.settled = now.tv_sec - st.st_mtim.tv_sec > 2;
  }
  std::vector<std::size_t> asked;
  for (std::size_t i = 0; i < fileNames.size(); ++i) {
    auto it = dir.held.find(UpperKey(fileNames[i]));
    if (it != dir.held.end()) found[i] = it->second;
    else asked.push_back(i);
  }
  if (asked.empty()) return found;
  if (DIR* d = ::opendir(hostDir.c_str())) {
    std::size_t left = asked.size();
    while (left > 0) {
      const dirent* e = ::readdir(d);
      if (e == nullptr) break;
      for (std::size_t i : asked) {
        if (!found[i] && NameMatches(e->d_name, fileNames[i])) {
          found[i] = true;
          --left;
        }
      }
    }
    ::closedir(d);
  }
  for (std::size_t i : asked) dir.held[UpperKey(fileNames[i])] = found[i];
  return found;
}

}  // namespace

std::optional<std::string> GetDosEnv(std::string_view name) {
  auto& env = Env();
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

void SetDosEnv(std::string_view name, std::optional<std::string> value) {
  auto& env = Env();
  if (value)
    env.insert_or_assign(std::string(name), std::move(*value));
  else if (auto it = env.find(name); it != env.end())
    env.erase(it);
}

std::vector<std::string> DosPathEntries() {
  std::vector<std::string> out;
  std::string path = GetDosEnv("PATH").value_or("");
  std::string_view rest = path;
  while (true) {
    std::size_t semi = rest.find(';');
    std::string_view entry = rest.substr(0, semi);
    if (!entry.empty()) out.emplace_back(entry);
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return out;
}

std::vector<std::string> SearchPath(const std::vector<std::string_view>& fileNames) {
  std::vector<std::string> result(fileNames.size());
  std::string here(1, GetCurrentDrive());
  here += ":\\";
  here += GetCurrentDirectory(GetCurrentDrive()).value_or("");
  std::vector<std::string> dirs{here};
  for (auto& e : DosPathEntries()) dirs.push_back(std::move(e));
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < fileNames.size(); ++i) {
    if (!fileNames[i].empty()) open.push_back(i);
  }
  for (std::string dir : dirs) {
    if (open.empty()) break;
    if (dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
    // Plain names are looked for in the directory's listing first: most
    // directories hold none of them.
    std::vector<std::string_view> plain;
    for (std::size_t i : open) {
      if (fileNames[i].find_first_of("\\/:") == std::string_view::npos) plain.push_back(fileNames[i]);
    }
    const std::vector<bool> held = plain.empty() ? std::vector<bool>() : HoldsNames(HostPath(dir), plain);
    std::vector<std::size_t> still;
    std::size_t p = 0;
    for (std::size_t i : open) {
      const bool isPlain = fileNames[i].find_first_of("\\/:") == std::string_view::npos;
      const bool may = !isPlain || held[p++];
      std::string candidate = dir + std::string(fileNames[i]);
      if (may && IsRegularFile(HostPath(candidate))) result[i] = std::move(candidate);
      else still.push_back(i);
    }
    open = std::move(still);
  }
  return result;
}

std::string SearchPath(std::string_view fileName) {
  return SearchPath(std::vector<std::string_view>{fileName}).front();
}

std::string ExecutableDirectory() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return ".";
  buf.resize(static_cast<std::size_t>(n));
  std::size_t slash = buf.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return buf.substr(0, slash);
}

namespace {

std::string HostStateDirectory() {
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && x[0] == '/') return std::string(x) + "/zepra";
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return std::string(h) + "/.local/state/zepra";
  return {};
}

}  // namespace

std::string StateFilePath(std::string_view name) {
  const std::string dir = HostStateDirectory();
  if (dir.empty()) return {};
  return DosPathOf(dir + "/" + std::string(name));
}

bool MakeStateDirectory() {
  const std::string dir = HostStateDirectory();
  if (dir.empty()) return false;
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace zepra::dos

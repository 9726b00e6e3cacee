#include "platform/dos_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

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

// The host names of a directory's entries, kept while the directory's
// change time stands: every load looks for the same tools along a PATH of
// thousands of entries, and a case-blind look-up reads each directory whole.
struct DirNames {
  struct timespec changed {};
  bool settled = false;  // changed long enough before the reading to trust the stamp
  std::vector<std::string> names;
};

const std::vector<std::string>& NamesOf(const std::string& hostDir) {
  static std::unordered_map<std::string, DirNames> cache;
  static const std::vector<std::string> none;
  struct stat st {};
  if (hostDir.empty() || ::stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return none;
  DirNames& dir = cache[hostDir];
  if (dir.settled && dir.changed.tv_sec == st.st_mtim.tv_sec && dir.changed.tv_nsec == st.st_mtim.tv_nsec) {
    return dir.names;
  }
  dir.names.clear();
  dir.changed = st.st_mtim;
  // Stamps are coarse: an entry made just after a change may keep the
  // stamp, so a directory changed in the last seconds is read again.
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  dir.settled = now.tv_sec - st.st_mtim.tv_sec > 2;
  if (DIR* d = ::opendir(hostDir.c_str())) {
    while (dirent* e = ::readdir(d)) dir.names.emplace_back(e->d_name);
    ::closedir(d);
  }
  return dir.names;
}

bool IsAsciiName(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool MayHoldName(const std::string& hostDir, std::string_view fileName) {
  for (const std::string& name : NamesOf(hostDir)) {
    // An ASCII host name is its own DOS name: only one of the same length
    // can match, and most are told apart without a conversion.
    if (IsAsciiName(name) ? name.size() == fileName.size() && EqualNoCaseSjis(name, fileName)
                          : EqualNoCaseSjis(DosNameOf(name), fileName))
      return true;
  }
  return false;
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

std::string SearchPath(std::string_view fileName) {
  if (fileName.empty()) return {};
  std::string here(1, GetCurrentDrive());
  here += ":\\";
  here += GetCurrentDirectory(GetCurrentDrive()).value_or("");
  const bool plainName = fileName.find_first_of("\\/:") == std::string_view::npos;
  std::vector<std::string> dirs{here};
  for (auto& e : DosPathEntries()) dirs.push_back(std::move(e));
  for (std::string dir : dirs) {
    if (dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
    std::string candidate = dir + std::string(fileName);
    if (plainName && !MayHoldName(HostPath(dir), fileName)) continue;
    if (IsRegularFile(HostPath(candidate))) return candidate;
  }
  return {};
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

}  // namespace zepra::dos

#include "platform/dos_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "platform/dos_drives.h"
#include "platform/dos_path.h"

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
  std::vector<std::string> dirs{here};
  for (auto& e : DosPathEntries()) dirs.push_back(std::move(e));
  for (std::string dir : dirs) {
    if (dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
    std::string candidate = dir + std::string(fileName);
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

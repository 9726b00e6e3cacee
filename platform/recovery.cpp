#include "platform/recovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/dos_path.h"
#include "text/sjis.h"

namespace zepra::dos {
namespace {

namespace fs = std::filesystem;

std::string runDirectory;

std::string Base() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative value is to be ignored.
  if (state && state[0] == '/') return std::string(state) + "/zepra";
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  return std::string(home) + "/.local/state/zepra";
}

// This run's directory, made on first use: the time and the process id
// name it, a counter where that is taken.
std::string RunDirectory() {
  if (!runDirectory.empty()) return runDirectory;
  const std::string base = Base();
  if (base.empty()) return {};
  std::error_code ec;
  fs::create_directories(base, ec);
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string name = base + "/" + stamp + "-" + std::to_string(::getpid());
  for (int n = 0; n < 100; ++n) {
    const std::string candidate = n == 0 ? name : name + "-" + std::to_string(n);
    if (::mkdir(candidate.c_str(), 0700) == 0) return runDirectory = candidate;
    if (errno != EEXIST) return {};
  }
  return {};
}

// The host form of a relative DOS name: each component by the name rule;
// "." and ".." never leave the directory.
std::string HostRelative(std::string_view dosName) {
  std::vector<std::string> parts;
  std::string part;
  for (std::size_t i = 0; i <= dosName.size(); ++i) {
    const bool end = i == dosName.size();
    const auto b = end ? 0 : static_cast<unsigned char>(dosName[i]);
    if (!end && IsSjisLead(b) && i + 1 < dosName.size()) {
      part += dosName[i];
      part += dosName[++i];
      continue;
    }
    if (end || b == '\\' || b == '/') {
      if (!part.empty() && part != "." && part != "..") parts.push_back(HostNameFor(part));
      part.clear();
      continue;
    }
    if (b != ':') part += static_cast<char>(b);
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

}  // namespace

std::string KeepInRecovery(const std::string& dosPath, std::string_view relativeName) {
  const std::string source = HostPath(dosPath);
  if (source.empty()) return {};
  std::string relative = HostRelative(relativeName);
  if (relative.empty()) relative = fs::path(source).filename().string();
  const std::string dir = RunDirectory();
  if (dir.empty()) return {};
  const fs::path target = fs::path(dir) / relative;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  // A name kept once already gets a number.
  fs::path free = target;
  for (int n = 1; fs::exists(free, ec) && n < 1000; ++n) free = target.string() + "." + std::to_string(n);
  if (!fs::copy_file(source, free, fs::copy_options::none, ec) || ec) {
    fs::remove(free, ec);
    return {};
  }
  return free.string();
}

void ForgetRecoveryDirectory() { runDirectory.clear(); }

}  // namespace zepra::dos

// A private host directory for one test, removed with everything in it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zepra::test {

class HostDir {
 public:
  HostDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/zepra-test.XXXXXX";
    path_ = ::mkdtemp(templ.data()) ? std::filesystem::canonical(templ).string() : std::string();
  }
  ~HostDir() {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        // Only where a test took the owner's rights away: a change of mode
        // is a write, and big trees have many directories.
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && (st.st_mode & 0700) != 0700) ::chmod(it->path().c_str(), 0700);
      }
    std::filesystem::remove_all(path_, ec);
  }
  HostDir(const HostDir&) = delete;
  HostDir& operator=(const HostDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Makes the file (and its directories) with the given content.
  std::string File(const std::string& rel, const std::string& content = "") const {
    std::string full = *this / rel;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << content;
    return full;
  }
  std::string Dir(const std::string& rel) const {
    std::string full = *this / rel;
    std::filesystem::create_directories(full);
    return full;
  }

 private:
  std::string path_;
};

inline bool HostExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

inline bool HostDirEmpty(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_empty(path, ec) && !ec;
}

}  // namespace zepra::test

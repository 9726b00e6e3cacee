// A drive of the fuzz target's own: F: on a fresh host directory, removed
// at exit, so inputs the readers take as DOS paths can be written as files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos_drives.h"
#include "platform/dos_file.h"

namespace zepra::fuzz {

class FuzzDrive {
 public:
  static constexpr char kLetter = 'F';

  FuzzDrive() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/zepra-fuzz.XXXXXX";
    // Through the environment, so a program's own set-up of the DOS layer
    // (zepra-catalog's) keeps the drive.
    if (!::mkdtemp(templ.data()) || ::setenv("ZEPRA_DRIVES", ("C=/;F=" + templ).c_str(), 1) != 0 ||
        !dos::InitDosLayer(dos::DosLayerMode::Tool)) {
      std::fprintf(stderr, "fuzz: cannot map drive F: on %s\n", templ.c_str());
      std::abort();
    }
    root_ = templ;
  }
  ~FuzzDrive() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  FuzzDrive(const FuzzDrive&) = delete;
  FuzzDrive& operator=(const FuzzDrive&) = delete;

  // The host path of F:\name.
  std::string HostPath(std::string_view name) const { return root_ + "/" + std::string(name); }
  // Writes data as F:\name and returns that DOS path.
  std::string Write(std::string_view name, const std::uint8_t* data, std::size_t size) const {
    std::string dosPath = std::string(1, kLetter) + ":\\" + std::string(name);
    dos::File file = dos::File::Create(dosPath);
    if (!file.IsOpen() || (size > 0 && file.Write(data, size) != static_cast<std::int64_t>(size))) {
      std::fprintf(stderr, "fuzz: cannot write %s\n", dosPath.c_str());
      std::abort();
    }
    return dosPath;
  }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// One drive for the whole run: made at the first input.
inline FuzzDrive& Drive() {
  static FuzzDrive drive;
  return drive;
}

}  // namespace zepra::fuzz

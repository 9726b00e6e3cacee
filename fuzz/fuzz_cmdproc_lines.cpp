// zepracmd's extraction and rewrite paths on any archive bytes, carried out
// in process as zepracmd carries out a line: the first byte picks the
// format and the line (extract all, extract with directories, delete),
// the rest is the archive, written on a private drive. Nothing may appear
// outside the destination but the archive itself, and no temporary file may
// be left beside it.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cmdproc/zepracmd.h"
#include "platform/dos_drives.h"

namespace fs = std::filesystem;

namespace {

fs::path root;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "fuzz-lines-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  root = pattern;
  ::setenv("ZEPRA_DRIVES", ("C=" + root.string()).c_str(), 1);
  ::unsetenv("ZEPRA_CHILD_DRIVES");
  ::setenv("TMPDIR", root.c_str(), 1);
  if (::chdir(root.c_str()) != 0 || !zepra::dos::InitDosLayer(zepra::dos::DosLayerMode::Tool)) std::abort();
  // What the stand-ins print is of no interest here.
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::close(null);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(root, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  static const char* const kExtensions[] = {"LZH", "ZIP", "ARC"};
  // ARC goes through nomarch, a process per line: only its delete here.
  static const char* const kLines[3][3] = {
      {"LHA e C:\\A.LZH C:\\OUT\\ *.*", "LHA x C:\\A.LZH C:\\OUT\\", "LHA d C:\\A.LZH *.TXT"},
      {"PKUNZIP C:\\A.ZIP C:\\OUT\\", "PKUNZIP -d C:\\A.ZIP C:\\OUT\\", "PKZIP -d C:\\A.ZIP *.TXT"},
      {"PKARC -d C:\\A.ARC *.TXT", "PKARC -d C:\\A.ARC A*.*", "PKARC -d C:\\A.ARC *.*"},
  };
  const int kind = data[0] % 3;
  const int line = (data[0] / 3) % 3;
  std::error_code ec;
  fs::remove_all(root / "OUT", ec);
  fs::create_directory(root / "OUT", ec);
  const fs::path archive = root / (std::string("A.") + kExtensions[kind]);
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  // Quiet: the complaints about damaged members go to standard error.
  int saved = ::dup(2);
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 2);
  ::close(null);
  zepra::cmd::RunLine(kLines[kind][line]);
  ::dup2(saved, 2);
  ::close(saved);
  for (const fs::directory_entry& e : fs::directory_iterator(root, ec)) {
    const std::string name = e.path().filename().string();
    if (name != "OUT" && e.path() != archive) Fail("written outside the destination: " + name);
  }
  for (auto it = fs::recursive_directory_iterator(root / "OUT", ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_symlink()) Fail("a link in the destination: " + it->path().string());
  }
  fs::remove(archive, ec);
  return 0;
}

// The "@list" reader of the stand-ins on any file content: every pattern it
// gives is one non-empty line of the file, without its line end.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cmdproc/selection.h"
#include "platform/dos_drives.h"

namespace fs = std::filesystem;

namespace {
fs::path root;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "fuzz-list-XXXXXX").string();
  // mkdtemp fills in the X's of pattern in place, so root can be taken from it only afterwards.
  if (!::mkdtemp(pattern.data())) std::abort();
  root = pattern;
  ::setenv("ZEPRA_DRIVES", ("C=" + root.string()).c_str(), 1);
  ::unsetenv("ZEPRA_CHILD_DRIVES");
  // The drive map comes from the environment, so ZEPRA_DRIVES has to be set before InitDosLayer
  // runs.
  if (::chdir(root.c_str()) != 0 || !zepra::dos::InitDosLayer(zepra::dos::DosLayerMode::Tool)) std::abort();
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(root, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    // The block ends the stream's life, which flushes and closes the file before ExpandPatterns
    // reads it.
    std::ofstream out(root / "LIST.$$$", std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::vector<std::string> patterns;
  std::string error;
  // A refused list is an accepted outcome; otherwise the plain words on either side show whether
  // the order held.
  if (!zepra::cmd::ExpandPatterns({"A.TXT", "@C:\\LIST.$$$", "*.*"}, patterns, error)) return 0;
  if (patterns.size() < 2 || patterns.front() != "A.TXT" || patterns.back() != "*.*") {
    std::fprintf(stderr, "the words around the list were lost\n");
    std::abort();
  }
  // Only what lies between the two plain words is checked: four patterns give i the values 1 and
  // 2, two give none.
  for (std::size_t i = 1; i + 1 < patterns.size(); ++i) {
    const std::string& p = patterns[i];
    if (p.empty() || p.find_first_of("\r\n\x1A") != std::string::npos || text.find(p) == std::string::npos) {
      std::fprintf(stderr, "pattern %zu is no line of the file\n", i);
      std::abort();
    }
  }
  return 0;
}

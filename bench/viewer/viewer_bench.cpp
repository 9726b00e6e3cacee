// How fast the viewer shows a large file: the time until the first screen
// is on the display, the time until the load has ended (the whole file or
// the row capacity) and the memory it took, for files of growing size.
// Run by hand: viewer_bench [DIR] (the files are made there, default
// TMPDIR or /tmp, and removed afterwards).
#include <iconv.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "state/color_scheme.h"
#include "platform/dos_drives.h"
#include "platform/dos_path.h"
#include "platform/bios/video_bios.h"
#include "screen/text_screen.h"
#include "viewer/viewer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A console that watches the display: the first refresh of the text area is
// the first screen; the first idle wait is the end of the load (the viewer
// only waits once nothing is left to load), after which it answers Esc.
class WatchingConsole final : public zepra::bios::Console {
 public:
  Clock::time_point start, firstScreen, loadEnd;

  zepra::bios::ScreenSize QueryScreenSize() override { return {80, 25}; }
  void ClearDisplay(int, int) override {}
  void RefreshShadow(const std::uint16_t*, std::size_t first, std::size_t count) override {
    // Rows 2 to 23 in one refresh: the text area.
    if (firstScreen == Clock::time_point{} && first == 80 && count >= 80 * 22) firstScreen = Clock::now();
  }
  void SetCursorPosition(int, int) override {}
  void SetCursorShape(int, int) override {}
  void SetPalette(const zepra::bios::PaletteRegisters&) override {}
  void LeaveDisplayMode() override {}
  void EnterDisplayMode() override {}
  bool KeyWaiting() override { return loadEnd != Clock::time_point{}; }
  zepra::bios::BiosKey ReadKey() override { return {0x1B, 0x01, 0}; }  // Esc
  std::uint8_t ShiftFlags() override { return 0; }
  void FlushKeyboard() override {}
  void WaitForInput(std::chrono::milliseconds) override {
    if (loadEnd == Clock::time_point{}) loadEnd = Clock::now();
  }
  zepra::bios::ClockReading ReadClock() override { return zepra::bios::ToClockReading(2024, 1, 1, 12, 0, 0); }
  std::chrono::milliseconds UntilNextSecond() override { return std::chrono::milliseconds(1000); }
};

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

// The code page 932 text in another encoding (iconv's name for it).
std::string Encoded(const std::string& cp932, const char* encoding) {
  iconv_t cd = iconv_open(encoding, "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return cp932;
  std::string in = cp932, out(in.size() * 2, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t left = in.size(), room = out.size();
  iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  out.resize(out.size() - room);
  return out;
}

// Lines of mixed Japanese and ASCII text, about 70 bytes each, in the
// encoding (iconv's name).
void MakeFile(const std::string& path, std::size_t bytes, const char* encoding) {
  std::ofstream out(path, std::ios::binary);
  std::string block;
  for (int i = 0; block.size() < (1 << 20); ++i) {
    block += "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67 line ";
    block += std::to_string(i);
    block += " the quick brown fox jumps over the lazy dog\r\n";
  }
  block = Encoded(block, encoding);
  for (std::size_t done = 0; done < bytes; done += block.size())
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - done)));
}

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  const char* base = argc > 1 ? argv[1] : std::getenv("TMPDIR");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/zepra-viewer-bench.XXXXXX";
  if (!::mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  zepra::dos::InitDosLayer(zepra::dos::DosLayerMode::Tool);
  zepra::SetDefaultColors();

  std::printf("%12s %10s %14s %14s %10s %14s\n", "encoding", "file MB", "first screen", "load ended", "rows",
              "memory KB");
  struct Run {
    const char* encoding;
    std::size_t mb;
  };
  // Text in EUC-JP and UTF-8 goes through the decoder; Shift-JIS as it is.
  for (const Run run : {Run{"CP932", 1}, Run{"CP932", 10}, Run{"CP932", 100}, Run{"EUC-JP", 10},
                        Run{"EUC-JP", 100}, Run{"UTF-8", 10}, Run{"UTF-8", 100}}) {
    const std::size_t mb = run.mb;
    const std::string path = dir + "/big" + std::to_string(mb) + ".txt";
    MakeFile(path, mb << 20, run.encoding);
    auto owned = std::make_unique<WatchingConsole>();
    WatchingConsole& console = *owned;
    zepra::bios::UseConsole(std::move(owned));
    zepra::ScreenInitSchemePalette();
    // The peak counts from here: making the file and earlier runs do not.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long rssBefore = StatusKb("VmRSS");
    console.start = Clock::now();
    zepra::ViewFile(zepra::dos::DosPathOf(path));
    const long hwm = StatusKb("VmHWM");
    std::string total = zepra::textScreen.cells.empty() ? "" : [] {
      std::string t;
      for (int c = 73; c <= 77; ++c) t += zepra::textScreen.CharAt(c, 1);
      return t;
    }();
    std::printf("%12s %10zu %11.2f ms %11.2f ms %10s %14ld\n", run.encoding, mb, Ms(console.start, console.firstScreen),
                Ms(console.start, console.loadEnd), total.c_str(), hwm - rssBefore);
    std::filesystem::remove(path);
  }
  std::filesystem::remove_all(dir);
  return 0;
}

// A cursor step in the directory tree window: onto a directory of 100,000
// files against onto an empty one. The window runs whole on a console that
// types Down and Up in turn (between the empty A and the full B) and notes
// the time of every key read: the gap after a key is what that step cost
// (the tree path, the bar and the file list drawn into the cell buffer).
// Beside it, what the file list cost when it read the directory through
// find first (every entry stat'ed and the whole directory sorted).
// Run by hand: bench/picker/compare_step.sh [DIR] (the directories are made
// there, default TMPDIR or /tmp, and removed afterwards).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "picker/tree_window.h"
#include "platform/bios/video_bios.h"
#include "platform/dos_drives.h"
#include "platform/dos_find.h"
#include "platform/dos_tree_walk.h"
#include "screen/text_screen.h"
#include "state/color_scheme.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kScanDown = 0x50, kScanUp = 0x48, kScanEsc = 0x01;

// Keys typed as fast as the window takes them; the time of each read.
class SteppingConsole final : public zepra::bios::Console {
 public:
  explicit SteppingConsole(std::vector<std::uint8_t> keys) : keys_(std::move(keys)) {}
  zepra::bios::ScreenSize QueryScreenSize() override { return {80, 25}; }
  void ClearDisplay(int, int) override {}
  void RefreshShadow(const std::uint16_t*, std::size_t, std::size_t) override {}
  void SetCursorPosition(int, int) override {}
  void SetCursorShape(int, int) override {}
  void SetPalette(const zepra::bios::PaletteRegisters&) override {}
  void LeaveDisplayMode() override {}
  void EnterDisplayMode() override {}
  // Until the first key is asked for, the window's scan polls: nothing.
  bool KeyWaiting() override { return started_ && next_ < keys_.size(); }
  zepra::bios::BiosKey ReadKey() override {
    readAt.push_back(Clock::now());
    return {0, keys_[next_++]};
  }
  std::uint8_t ShiftFlags() override { return 0; }
  void FlushKeyboard() override {}
  void WaitForInput(std::chrono::milliseconds) override { started_ = true; }
  zepra::bios::ClockReading ReadClock() override { return zepra::bios::ToClockReading(2026, 1, 1, 0, 0, 0); }
  std::chrono::milliseconds UntilNextSecond() override { return std::chrono::milliseconds(1000); }

  std::vector<Clock::time_point> readAt;

 private:
  std::vector<std::uint8_t> keys_;
  std::size_t next_ = 0;
  bool started_ = false;
};

double Micro(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Result(const std::string& what, double ours, double theirs, const char* unit, const char* goal) {
  const char* file = std::getenv("ZEPRA_BENCH_RESULTS");
  if (!file || !*file) return;
  if (FILE* out = std::fopen(file, "a")) {
    if (theirs > 0)
      std::fprintf(out, "%s\t%.1f\t%.1f\t%s\t%s\n", what.c_str(), ours, theirs, unit, goal);
    else
      std::fprintf(out, "%s\t%.1f\t-\t%s\t%s\n", what.c_str(), ours, unit, goal);
    std::fclose(out);
  }
}

void MakeFiles(const std::filesystem::path& dir, int count) {
  std::filesystem::create_directories(dir);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < count; ++i) {
    char name[32];
    // Names in no order the directory keeps.
    std::snprintf(name, sizeof name, "F%06d.TXT", static_cast<int>((i * 7919L) % count));
    const int f = ::openat(fd, name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (f >= 0) ::close(f);
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const char* base = argc > 1 ? argv[1] : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  std::string templ = std::string(base) + "/zepra-step-bench.XXXXXX";
  if (!::mkdtemp(templ.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path root = templ;
  constexpr int kFiles = 100000;
  std::filesystem::create_directories(root / "A");
  MakeFiles(root / "B", kFiles);

  constexpr int kPairs = 300;
  std::vector<std::uint8_t> keys{kScanDown};  // the root to A
  for (int i = 0; i < kPairs; ++i) {
    keys.push_back(kScanDown);  // onto B
    keys.push_back(kScanUp);    // onto A
  }
  keys.push_back(kScanEsc);
  auto console = std::make_unique<SteppingConsole>(keys);
  SteppingConsole& typed = *console;
  zepra::bios::UseConsole(std::move(console));
  zepra::ReadScreenFacts();
  zepra::SetDefaultColors();
  zepra::ScreenInitSchemePalette();
  zepra::dos::SetDriveMap("C=" + root.string());
  zepra::dos::SelectDrive('C');
  zepra::TreeWindow(" TREE ", "");

  std::vector<double> ontoFull, ontoEmpty;
  for (std::size_t k = 1; k + 1 < typed.readAt.size(); ++k) {
    const double gap = Micro(typed.readAt[k + 1] - typed.readAt[k]);
    (k % 2 == 1 ? ontoFull : ontoEmpty).push_back(gap);
  }
  const double full = Median(ontoFull), empty = Median(ontoEmpty);

  // The listing as find first gives it, as the file list read it before.
  double findFirst = 1e18;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    zepra::dos::FindData found;
    int shown = 0;
    for (int r = zepra::dos::FindFirst("C:\\B\\*.*", 0x21, found); r == 0 && shown < 28; r = zepra::dos::FindNext(found))
      ++shown;
    findFirst = std::min(findFirst, Micro(Clock::now() - start));
  }

  // What the window reads between keys once the user stops on B: the
  // rest of the directory, then the first names stat'ed.
  double whole = 1e18;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    zepra::dos::FileNameReader reader = zepra::dos::FileNameReader::Open("C:\\B", 0x21);
    while (reader.ReadMore()) {
    }
    const auto first = reader.First(28);
    whole = std::min(whole, Micro(Clock::now() - start));
  }

  std::printf("A cursor step in the tree window (median of %d each, warm):\n", kPairs);
  std::printf("  onto an empty directory:       %9.1f us\n", empty);
  std::printf("  onto %d files:            %9.1f us  = %.2f x the empty step (goal <= 3)\n", kFiles, full,
              full / empty);
  std::printf("  (the same %d files through find first: %.1f us, every entry stat'ed and sorted)\n", kFiles,
              findFirst);
  std::printf("  (the list of the %d files made whole between keys when the user stops: %.1f ms)\n", kFiles,
              whole / 1000);
  Result("tree step onto 100,000 files vs an empty dir", full, empty, "us", "ratio<=3");

  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}

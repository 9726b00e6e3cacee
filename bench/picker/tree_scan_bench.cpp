// The directory tree scan beside `find DIR -type d`, run in turn on the same
// trees: a generated one of 20,000 directories and /usr. Both are timed warm
// (best of several runs); the scan's rate counts the records it made (it
// stops at the tree's 65,535), find's the directories it printed. Then the
// scan of the host root as the window makes it (C=/), and the heap the scan
// keeps, by the size of the tree.
// Run by hand: bench/picker/compare_find.sh [DIR] (the generated trees are
// made there, default TMPDIR or /tmp, and removed afterwards).
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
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

#include "picker/dir_tree.h"
#include "platform/bios/video_bios.h"
#include "platform/dos_drives.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "state/color_scheme.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The terminal backend's costs where the scan meets them: a key poll reads
// the monotonic clock (the terminal is asked at most once a millisecond),
// the clock tick reads local time; nothing is ever typed.
class QuietConsole final : public zepra::bios::Console {
 public:
  zepra::bios::ScreenSize QueryScreenSize() override { return {80, 25}; }
  void ClearDisplay(int, int) override {}
  void RefreshShadow(const std::uint16_t*, std::size_t, std::size_t) override {}
  void SetCursorPosition(int, int) override {}
  void SetCursorShape(int, int) override {}
  void SetPalette(const zepra::bios::PaletteRegisters&) override {}
  void LeaveDisplayMode() override {}
  void EnterDisplayMode() override {}
  bool KeyWaiting() override {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    lastMs_ = ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
    return false;
  }
  zepra::bios::BiosKey ReadKey() override { return {}; }
  std::uint8_t ShiftFlags() override { return 0; }
  void FlushKeyboard() override {}
  void WaitForInput(std::chrono::milliseconds) override {}
  zepra::bios::ClockReading ReadClock() override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    ::localtime_r(&ts.tv_sec, &local);
    return zepra::bios::ToClockReading(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                       local.tm_min, local.tm_sec);
  }
  std::chrono::milliseconds UntilNextSecond() override { return std::chrono::milliseconds(1000); }

 private:
  long long lastMs_ = 0;
};

// A line for bench/run_all.sh's table (bench/tools/result.sh's format).
void Result(const std::string& what, double ours, double theirs, const char* unit, const char* goal) {
  const char* file = std::getenv("ZEPRA_BENCH_RESULTS");
  if (!file || !*file) return;
  if (FILE* out = std::fopen(file, "a")) {
    if (theirs > 0)
      std::fprintf(out, "%s\t%.0f\t%.0f\t%s\t%s\n", what.c_str(), ours, theirs, unit, goal);
    else
      std::fprintf(out, "%s\t%.1f\t-\t%s\t%s\n", what.c_str(), ours, unit, goal);
    std::fclose(out);
  }
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// find DIR -type d with its output thrown away: seconds.
double TimeFind(const std::string& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args{"find", dir, "-type", "d"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double s = Seconds(Clock::now() - start);
  posix_spawn_file_actions_destroy(&actions);
  return s;
}

long CountFind(const std::string& dir) {
  const std::string command = "find '" + dir + "' -type d 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  long lines = 0;
  for (int c; (c = std::fgetc(pipe)) != EOF;) lines += c == '\n';
  ::pclose(pipe);
  return lines;
}

// What ScanDrive does per directory and per entry.
void ProgressShown(int treeLast) {
  char number[12];
  const int n = std::snprintf(number, sizeof number, "%d", treeLast);
  zepra::PutText(25, 14, std::string_view(number, static_cast<std::size_t>(n)), 0x1F);
}
bool PollKeyboard() { return zepra::PollKeyNoWait().scan == 0x01; }

struct ScanResult {
  int records = 0;
  double seconds = 0;
  bool cut = false;
};

// The window's scan (progress drawn, a key poll per entry) of the drive
// mapped to dir.
ScanResult Scan(const std::string& dir) {
  zepra::dos::SetDriveMap("C=" + dir);
  zepra::dos::SelectDrive('C');
  zepra::DirTree tree;
  tree.records.push_back({"C:\\", 0});
  const auto start = Clock::now();
  const int last = zepra::ScanDrive(tree);
  return {last + 1, Seconds(Clock::now() - start), tree.cut};
}

void Compare(const char* label, const std::string& dir, int runs) {
  double bestFind = 1e9, bestScan = 1e9;
  int records = 0;
  for (int i = 0; i < runs; ++i) {
    const double f = TimeFind(dir);
    if (f >= 0 && f < bestFind) bestFind = f;
    const ScanResult s = Scan(dir);
    records = s.records;
    if (s.seconds < bestScan) bestScan = s.seconds;
  }
  // The same walk over the whole tree, past the window's 65,535 records.
  double bestWalk = 1e9;
  int walked = 0;
  for (int i = 0; i < runs; ++i) {
    zepra::DirTree tree;
    tree.records.push_back({"C:\\", 0});
    bool interrupted = false;
    const auto start = Clock::now();
    walked = zepra::ScanTree(tree, {ProgressShown, PollKeyboard, 1 << 30}, interrupted) + 1;
    bestWalk = std::min(bestWalk, Seconds(Clock::now() - start));
  }
  const long found = CountFind(dir);
  const double findRate = found / bestFind, scanRate = records / bestScan, walkRate = walked / bestWalk;
  std::printf("%-10s find -type d: %6ld dirs in %7.2f ms = %7.0f dirs/s\n", label, found, bestFind * 1000, findRate);
  std::printf("%-10s window scan:  %6d dirs in %7.2f ms = %7.0f dirs/s  ratio %.2f (stops at the tree's 65,535)\n", "",
              records, bestScan * 1000, scanRate, scanRate / findRate);
  Result(std::string("tree scan vs find (") + label + ")", scanRate, findRate, "dirs/s", "ratio>=0.8");
  Result(std::string("tree walk vs find (") + label + ", whole)", walkRate, findRate, "dirs/s", "ratio>=0.8");
  std::printf("%-10s whole walk:   %6d dirs in %7.2f ms = %7.0f dirs/s  ratio %.2f\n", "", walked, bestWalk * 1000,
              walkRate, walkRate / findRate);
}

// 20 x 20 x 50 leaves under 420 inner directories, two files in each inner one.
void MakeTree(const std::filesystem::path& root, int leaves) {
  int made = 0;
  for (int a = 0; made < leaves; ++a) {
    for (int b = 0; b < 20 && made < leaves; ++b) {
      char mid[32];
      std::snprintf(mid, sizeof mid, "A%02d/B%02d", a, b);
      std::filesystem::create_directories(root / mid);
      for (const char* f : {"F1.TXT", "F2.DAT"}) std::fclose(std::fopen((root / mid / f).c_str(), "w"));
      for (int c = 0; c < 50 && made < leaves; ++c, ++made) {
        char leaf[16];
        std::snprintf(leaf, sizeof leaf, "C%02d", c);
        std::filesystem::create_directory(root / mid / leaf);
      }
    }
  }
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

}  // namespace

int main(int argc, char** argv) {
  const char* base = argc > 1 ? argv[1] : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  std::string templ = std::string(base) + "/zepra-tree-bench.XXXXXX";
  if (!::mkdtemp(templ.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path root = templ;

  zepra::bios::UseConsole(std::make_unique<QuietConsole>());
  zepra::ReadScreenFacts();
  zepra::SetDefaultColors();
  zepra::ScreenInitSchemePalette();

  MakeTree(root / "big", 20000);
  std::printf("The tree scan beside find -type d (best of 5, warm):\n");
  Compare("generated", (root / "big").string(), 5);
  Compare("/usr", "/usr", 5);

  const ScanResult host = Scan("/");
  std::printf("%-10s (the first Enter on drive C=/): %d records in %.2f ms, %s\n", "/", host.records,
              host.seconds * 1000, host.cut ? "cut at the tree's last record (the window says so)" : "the whole tree");
  Result(std::string("tree scan of drive C=/ (") + std::to_string(host.records) + (host.cut ? " records, cut)" : " records, whole)"),
         host.seconds * 1000, 0, "ms", "-");

  std::printf("\nHeap the tree of a whole walk keeps, by the number of directories (the window's\n"
              "tree stops at 65,535 records):\n");
  for (int leaves : {250, 500, 1000, 2000, 20000}) {
    const std::filesystem::path dir = root / ("m" + std::to_string(leaves));
    MakeTree(dir, leaves);
    zepra::dos::SetDriveMap("C=" + dir.string());
    zepra::dos::SelectDrive('C');
    const std::size_t before = HeapInUse();
    zepra::DirTree tree;
    tree.records.push_back({"C:\\", 0});
    bool interrupted = false;
    zepra::ScanTree(tree, {nullptr, nullptr, 1 << 30}, interrupted);
    tree.records.shrink_to_fit();  // what the records take, without the vector's spare room
    const std::size_t after = HeapInUse();
    const long dirs = CountFind(dir.string());
    const double perRecord = double(after - before) / (tree.TreeLast() + 1);
    std::printf("  %6ld directories: %5d records, %8zu bytes (%5.1f per record)\n", dirs, tree.TreeLast() + 1,
                after - before, perRecord);
    if (leaves == 20000) Result("tree memory per directory (20,000)", perRecord, 0, "bytes", "-");
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}

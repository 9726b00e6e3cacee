// Run by hand on a terminal: draws a full list-like screen, changes one
// row, moves the bar, turns the page, then idles 5 seconds with the clock
// running, and reports the bytes sent to the terminal and the processor time
// used while idle. With ZEPRA_BENCH_RESULTS set, the figures are also added
// to that file as result lines for bench/run_all.sh.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "state/color_scheme.h"
#include "platform/bios/term_console.h"
#include "platform/bios/video_bios.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "screen/window.h"

namespace {

using namespace zepra;

// The member rows of page `page`, as a list of similar names shows them.
void DrawRows(int page) {
  for (int row = 3; row < textScreen.LastRow; ++row) {
    const int n = page * (textScreen.LastRow - 3) + row;
    char line[96];
    std::snprintf(line, sizeof line, "  FILE%04d.TXT   %8d  %8d  2024-03-%02d 12:%02d  -lh5-  %04X", n, n * 1234,
                  n * 567, n % 28 + 1, n % 60, n * 77);
    PutText(1, row, line, row == 5 ? colorScheme.selection : colorScheme.fileName, 80);
  }
}

void DrawPage() {
  PutText(1, 1, " ZEPRA  archive maintenance", colorScheme.title);
  DrawRows(0);
  PutText(1, textScreen.LastRow, " F1 Help  F3 Run  F10 Extract  Esc Quit", colorScheme.keyLabel, 80);
}

void Result(const char* what, double ours, const char* unit, const char* goal) {
  const char* path = std::getenv("ZEPRA_BENCH_RESULTS");
  if (path == nullptr || *path == 0) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\t%.4g\t-\t%s\t%s\n", what, ours, unit, goal);
    std::fclose(f);
  }
}

}  // namespace

// Drawing reaches the terminal at the next key look; the steps are measured
// as the key loop would send them.
long long Sent() {
  bios::ActiveConsole().Flush();
  return bios::TerminalConsoleStats().bytesWritten;
}

int main() {
  bios::UseTerminalConsole();
  SetDefaultColors();
  const long long start = Sent();
  ScreenInitSchemePalette();
  HideCursor();
  DrawPage();
  const long long full = Sent() - start;

  const long long beforeRow = Sent();
  PutText(1, 10, "  CHANGED.DOC    99999999  88888888  1999-12-31 23:59  -lh6-  BEEF", colorScheme.fileName, 80);
  const long long oneRow = Sent() - beforeRow;

  const long long beforeBar = Sent();
  PaintSpan(1, 5, 80, kWindowBarToggle);  // the bar moves off a row
  PaintSpan(1, 6, 80, kWindowBarToggle);  // and onto the next
  const long long bar = Sent() - beforeBar;

  const long long beforePage = Sent();
  DrawRows(1);
  const long long page = Sent() - beforePage;

  ClockColumn = static_cast<std::int16_t>(textScreen.ColumnOffset + 67);
  ClockRow = 1;
  ClockLastSecond = 0xFF;
  const long long beforeIdle = Sent();
  const std::clock_t cpuStart = std::clock();
  const auto wallStart = std::chrono::steady_clock::now();
  long polls = 0;
  bool key = false;
  while (std::chrono::steady_clock::now() - wallStart < std::chrono::seconds(5)) {
    ++polls;
    if (PollKey().Any()) key = true;
  }
  const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const long long idleBytes = Sent() - beforeIdle;

  ScreenInit();
  ShowCursor();
  std::printf("terminal %dx%d\n", textScreen.Columns, textScreen.LastRow + 1);
  std::printf("full-screen repaint (set-up and page): %lld bytes\n", full);
  std::printf("one-row change: %lld bytes\n", oneRow);
  std::printf("selection bar moved one row: %lld bytes\n", bar);
  std::printf("next page of rows: %lld bytes\n", page);
  std::printf("idle %.1f s: %.3f s processor time (%.2f%% of a core), %ld polls, %lld bytes (clock)%s\n", wall, cpu,
              100.0 * cpu / wall, polls, idleBytes, key ? ", keys were pressed" : "");
  Result("screen writer: bar moved one row", static_cast<double>(bar), "bytes", "<=200");
  Result("screen writer: next page of rows", static_cast<double>(page), "bytes", "-");
  Result("screen writer: idle with the clock", 100.0 * cpu / wall, "% core", "<0.1");
  return 0;
}

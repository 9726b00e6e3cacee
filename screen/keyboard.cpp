#include "screen/keyboard.h"

#include <algorithm>
#include <chrono>

#include "state/color_scheme.h"
#include "platform/bios/video_bios.h"
#include "screen/text_screen.h"
#include "screen/window.h"

namespace zepra {

std::int16_t ClockColumn = 0;
std::int16_t ClockRow = 0;
std::uint8_t ClockLastSecond = 0;

namespace {

bios::Console& Bios() { return bios::ActiveConsole(); }

// Wake a little after the second has turned, not just before it.
constexpr std::chrono::milliseconds kClockSlack{5};

enum class Idle { Sleep, NoSleep };

KeyCode Poll(bool flush, Idle idle) {
  bios::Console& console = Bios();
  if (console.SizeChanged()) {
    // Redrawn at the new size before anything else; the caller's loop goes
    // round once with "no key".
    ResizeScreen();
    return {};
  }
  if (console.KeyWaiting()) {
    bios::BiosKey key = console.ReadKey();
    if (flush) console.FlushKeyboard();
    return {key.character, key.scan};
  }
  ClockTick();
  if (idle == Idle::Sleep) console.WaitForInput(console.UntilNextSecond() + kClockSlack);
  return {};
}

char Digit(unsigned nibble) { return static_cast<char>('0' + (nibble & 0x0F)); }

}  // namespace

KeyCode PollKey() { return Poll(true, Idle::Sleep); }
KeyCode PollKeyKeepAhead() { return Poll(false, Idle::Sleep); }
KeyCode PollKeyNoWait() { return Poll(true, Idle::NoSleep); }

void WaitKey() {
  bios::Console& console = Bios();
  for (;;) {
    if (console.SizeChanged()) ResizeScreen();
    if (console.KeyWaiting()) break;
    console.WaitForInput(bios::kWaitForever);
  }
  console.ReadKey();
}

std::uint8_t GetShiftState() { return Bios().ShiftFlags(); }

void FlushKeyboard() { Bios().FlushKeyboard(); }

void ClockTick() {
  bios::Console& console = Bios();
  const bios::ClockReading now = console.ReadClock();
  if (now.seconds == ClockLastSecond) return;
  ClockLastSecond = now.seconds;
  auto pair = [](std::uint8_t bcd, char* out) {
    out[0] = Digit(bcd >> 4);
    out[1] = Digit(bcd);
  };
  // " YYYY-MM-DD  hh:mm:ss "
  char field[22];
  field[0] = ' ';
  pair(now.century, field + 1);
  pair(now.year, field + 3);
  field[5] = '-';
  pair(now.month, field + 6);
  field[8] = '-';
  pair(now.day, field + 9);
  field[11] = ' ';
  field[12] = ' ';
  pair(now.hours, field + 13);
  field[15] = ':';
  pair(now.minutes, field + 16);
  field[18] = ':';
  pair(now.seconds, field + 19);
  field[21] = ' ';
  // Before any screen has placed the clock there is nothing to draw on; the
  // cells that fall off the screen are not drawn.
  if (ClockRow < 1 || ClockRow > textScreen.LastRow + 1) return;
  const int first = ClockColumn - 11;
  PutTextNoRefresh(first, ClockRow, std::string_view(field, sizeof field), colorScheme.clock, sizeof field);
  const int from = std::max(first, 1), to = std::min(first + 21, static_cast<int>(textScreen.Columns));
  if (from <= to) RefreshCells(textScreen.Index(from, ClockRow), static_cast<std::size_t>(to - from + 1));
}

}  // namespace zepra

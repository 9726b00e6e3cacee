/*
 * Owns the single active console backend, falling back to the terminal one on first use, and
 * supplies the default scroll and the clock's BCD conversion.
 */
#include "platform/bios/video_bios.h"

namespace zepra::bios {
namespace {

std::unique_ptr<Console>& Slot() {
  static std::unique_ptr<Console> console;
  return console;
}

// Keeps only the last two decimal digits: 59 becomes 59h.
std::uint8_t Bcd(int value) { return static_cast<std::uint8_t>(((value / 10) % 10) << 4 | (value % 10)); }

}  // namespace

ClockReading ToClockReading(int year, int month, int day, int hours, int minutes, int seconds) {
  return {Bcd(year / 100), Bcd(year % 100), Bcd(month), Bcd(day), Bcd(hours), Bcd(minutes), Bcd(seconds)};
}

void Console::ScrollShadow(const std::uint16_t* cells, int columns, int left, int top, int right, int bottom,
                           bool) {
  for (int row = top; row <= bottom; ++row) {
    RefreshShadow(cells, static_cast<std::size_t>(row * columns + left), static_cast<std::size_t>(right - left + 1));
  }
}

Console& ActiveConsole() {
  if (!Slot()) return UseTerminalConsole();
  return *Slot();
}

Console& UseConsole(std::unique_ptr<Console> console) {
  // Destroys the previous backend, so references obtained earlier from ActiveConsole become
  // invalid.
  Slot() = std::move(console);
  return *Slot();
}

}  // namespace zepra::bios

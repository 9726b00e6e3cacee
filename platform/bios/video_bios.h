// What stands in for the DOS/V video BIOS, the keyboard BIOS and the
// real-time clock: one console backend, chosen at start (the terminal for the
// program, the headless one for tests). The screen layer calls it only
// through these services; it never sees the terminal itself.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zepra::bios {

// BIOS data area: word 0040:004A (columns) and byte 0040:0084 + 1 (rows).
struct ScreenSize {
  int columns = 80;
  int rows = 25;
};

// Keyboard function 00h: character and scan code, with the shift flags
// (function 02h) as they were when the key was struck.
struct BiosKey {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  std::uint8_t shift = 0;
};

// Real-time clock functions 02h and 04h: every field one BCD byte.
struct ClockReading {
  std::uint8_t century = 0x20, year = 0, month = 1, day = 1;
  std::uint8_t hours = 0, minutes = 0, seconds = 0;
};
ClockReading ToClockReading(int year, int month, int day, int hours, int minutes, int seconds);

// Palette registers 0-15 (EGA 6-bit values) and the border register.
using PaletteRegisters = std::array<std::uint8_t, 17>;

constexpr std::chrono::milliseconds kWaitForever{-1};

class Console {
 public:
  virtual ~Console() = default;

  // Video.
  virtual ScreenSize QueryScreenSize() = 0;
  // Function 06h with 0 lines over the whole screen: display memory becomes
  // columns x rows cells of 0720h, the cursor goes to the top-left corner.
  virtual void ClearDisplay(int columns, int rows) = 0;
  // DOS/V function FFh: show count cells of the shadow buffer from first.
  virtual void RefreshShadow(const std::uint16_t* cells, std::size_t first, std::size_t count) = 0;
  // Functions 06h/07h after the shadow buffer has been moved: the rows
  // top..bottom (0-based, inclusive) of columns left..right now hold their
  // new content. The default shows them cell by cell.
  virtual void ScrollShadow(const std::uint16_t* cells, int columns, int left, int top, int right, int bottom,
                            bool up);
  virtual void SetCursorPosition(int row0, int column0) = 0;  // function 02h
  virtual void SetCursorShape(int startLine, int endLine) = 0;  // function 01h; start 20h hides
  virtual void SetPalette(const PaletteRegisters& registers) = 0;  // function 10h/02h
  // Around an external program: give the terminal back in its normal modes,
  // and take it again (everything is repainted by the caller).
  virtual void LeaveDisplayMode() = 0;
  virtual void EnterDisplayMode() = 0;
  // Around a child run behind the program's screen: the display stays, but
  // the terminal gets its line mode (so its break key reaches the child)
  // and, when taken back, everything is shown again (the child may have
  // written over it). No effect outside the display mode.
  virtual void LendTerminal(bool /*lend*/) {}
  // Shows at once what was drawn; otherwise it is shown at the next look at
  // the keyboard or hand-over of the terminal.
  virtual void Flush() {}

  // True once after the display's size has changed (SIGWINCH on a terminal):
  // the screen layer then takes the new size and repaints. Only asked while
  // the program's display is up; a change meanwhile is reported afterwards.
  virtual bool SizeChanged() { return false; }

  // Whether anything can be shown and typed at all (a terminal backend
  // started without a terminal cannot).
  virtual bool HasDisplay() { return true; }
  // Whether the display can place the cursor anywhere; a terminal that
  // cannot (TERM=dumb, a printing terminal) would show garbage.
  virtual bool CanAddressCursor() { return true; }
  // Outside the display mode: clears the terminal's own screen, the cursor
  // at the top left, for the program run next.
  virtual void ClearTerminalScreen() {}

  // Keyboard.
  virtual bool KeyWaiting() = 0;       // function 01h; never sleeps
  virtual BiosKey ReadKey() = 0;       // function 00h; only after KeyWaiting
  virtual std::uint8_t ShiftFlags() = 0;  // function 02h
  virtual void FlushKeyboard() = 0;    // DOS function 0Ch
  // The idle sleep: returns when input may have arrived, a termination
  // request is pending, or the timeout (kWaitForever: none) has passed.
  virtual void WaitForInput(std::chrono::milliseconds timeout) = 0;

  // Clock.
  virtual ClockReading ReadClock() = 0;
  // How long until the clock's seconds change.
  virtual std::chrono::milliseconds UntilNextSecond() = 0;
};

// The backend in use; the terminal one when none was chosen.
Console& ActiveConsole();
// Makes console the backend in use and returns it.
Console& UseConsole(std::unique_ptr<Console> console);
Console& UseTerminalConsole();

}  // namespace zepra::bios

// The headless console for tests: display memory, a scripted key queue with
// shift states and a clock that only moves when the test moves it.
//
// Keys: the script is a queue of entries, read front to back.
//   - a key (character, scan, shift): KeyWaiting reports it, ReadKey returns
//     it; GetShiftState right after gives its shift bits;
//   - a shift change (HoldShift): the next poll finds no key but the held
//     shift bits become the given ones (Shift pressed or released alone);
//   - idle polls (Idle(n)): the next n polls find no key.
//   After a poll that found no key, the shift state is the held one.
// Keys pushed with PushKey arrive one at a time, when the program polls for
// the next one, so FlushKeyboard (PollKey's flush) never drops them; keys
// pushed with PushTypedAhead are already waiting behind the key before them
// and a flush drops them (auto-repeat during a redraw).
// An empty queue gives "no key" at once (no sleeping). A test whose script
// has run out must not hang: after kExhaustedPolls consecutive polls of an
// empty queue (or a ReadKey with nothing queued) the exhausted handler runs;
// the default one prints "headless key script exhausted" to stderr and
// aborts. A key wait (WaitKey) on an empty queue can never end, so it runs
// the handler at once. SetExhaustedHandler replaces it: a handler that
// returns lets the polls go on and the count starts again; one that throws
// gets a test out of a key wait.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios/video_bios.h"

namespace zepra::bios {

class HeadlessConsole final : public Console {
 public:
  static constexpr long kExhaustedPolls = 100000;

  HeadlessConsole(int columns, int rows);

  // Script.
  void PushKey(std::uint8_t character, std::uint8_t scan, std::uint8_t shift = 0);
  void PushTypedAhead(std::uint8_t character, std::uint8_t scan, std::uint8_t shift = 0);
  void HoldShift(std::uint8_t shift);
  void Idle(int polls);
  // The display takes that size when the script gets here (as a terminal
  // window resized between two keys); the next key wait reports it.
  void PushResize(int columns, int rows);
  std::size_t PendingEntries() const { return script_.size(); }
  void SetExhaustedHandler(std::function<void()> handler) { exhausted_ = std::move(handler); }

  // Clock.
  void SetClock(const ClockReading& reading) { clock_ = reading; }
  void SetClock(int year, int month, int day, int hours, int minutes, int seconds) {
    clock_ = ToClockReading(year, month, day, hours, minutes, seconds);
  }
  // Size reported at the next screen set-up.
  void SetScreenSize(int columns, int rows) { size_ = {columns, rows}; }

  // What the display shows (cells refreshed so far), and the BIOS state.
  std::uint16_t DisplayCell(int column0, int row0) const;
  const std::vector<std::uint16_t>& Display() const { return display_; }
  int DisplayColumns() const { return displayColumns_; }
  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }
  int CursorStart() const { return cursorStart_; }
  int CursorEnd() const { return cursorEnd_; }
  bool CursorVisible() const { return cursorStart_ < 0x20; }
  const PaletteRegisters& Palette() const { return palette_; }
  bool InDisplayMode() const { return displayMode_; }
  long RefreshCount() const { return refreshes_; }

  // Console.
  ScreenSize QueryScreenSize() override { return size_; }
  void ClearDisplay(int columns, int rows) override;
  void RefreshShadow(const std::uint16_t* cells, std::size_t first, std::size_t count) override;
  void SetCursorPosition(int row0, int column0) override {
    cursorRow_ = row0;
    cursorColumn_ = column0;
  }
  void SetCursorShape(int startLine, int endLine) override {
    cursorStart_ = startLine;
    cursorEnd_ = endLine;
  }
  void SetPalette(const PaletteRegisters& registers) override { palette_ = registers; }
  void LeaveDisplayMode() override { displayMode_ = false; }
  void EnterDisplayMode() override { displayMode_ = true; }
  bool SizeChanged() override;
  bool KeyWaiting() override;
  BiosKey ReadKey() override;
  std::uint8_t ShiftFlags() override { return shift_; }
  void FlushKeyboard() override;
  void WaitForInput(std::chrono::milliseconds timeout) override;
  ClockReading ReadClock() override { return clock_; }
  std::chrono::milliseconds UntilNextSecond() override { return std::chrono::milliseconds(1000); }

 private:
  struct Entry {
    enum Kind { Key, Shift, Idle, Resize } kind;
    BiosKey key;
    int polls;
    bool typedAhead;
  };
  void Exhausted();

  ScreenSize size_;
  bool resized_ = false;
  std::vector<std::uint16_t> display_;
  int displayColumns_ = 0;
  int cursorRow_ = 0, cursorColumn_ = 0, cursorStart_ = 6, cursorEnd_ = 7;
  PaletteRegisters palette_{};
  bool displayMode_ = true;
  long refreshes_ = 0;

  std::deque<Entry> script_;
  std::uint8_t shift_ = 0;
  std::uint8_t heldShift_ = 0;
  long emptyPolls_ = 0;
  std::function<void()> exhausted_;
  ClockReading clock_ = ToClockReading(2024, 1, 1, 12, 0, 0);
};

// Makes a new headless console of that size the backend in use (the screen
// layer is set up for it by the next ScreenInit/ScreenInitSchemePalette).
HeadlessConsole& UseHeadlessConsole(int columns = 80, int rows = 25);

}  // namespace zepra::bios

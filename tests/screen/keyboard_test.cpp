/*
 * Checks key polling and the clock that idle polls draw, on a headless console fed from a script.
 * Each test queues keys, shift changes or a clock time on a HeadlessScreen, then polls and
 * compares the returned codes, the shift state or the screen cells. The clock's place and last
 * drawn second are globals shared with the polling code, so they are set before the poll that
 * should act on them.
 */
#include <gtest/gtest.h>

#include "state/color_scheme.h"
#include "screen/headless_screen.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"

namespace zepra {
namespace {

using testing::HeadlessScreen;
namespace keys = testing::keys;

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaultColors();
    // These globals outlive a single test. Row 0 means the clock has no place, so tests that don't
    // set it poll without drawing one.
    ClockColumn = 0;
    ClockRow = 0;
    ClockLastSecond = 0;
  }
  // Polls until a key comes (the screen's own wait loop).
  static KeyCode NextKey() {
    // There is no exit without a key, so call this only while one is still queued. Going through
    // PollKey, it also drops type-ahead.
    for (;;) {
      KeyCode key = PollKey();
      if (key.Any()) return key;
    }
  }
};

TEST_F(KeyboardTest, PlainAndExtendedKeysAreBothReported) {
  HeadlessScreen screen;
  screen.Keys({keys::F1, keys::Char('a'), keys::Up, keys::Char('A'), keys::Ctrl('h'), keys::BackSpace});
  KeyCode k = NextKey();
  EXPECT_EQ(k.character, 0);
  EXPECT_EQ(k.scan, scan::F1);
  k = NextKey();
  EXPECT_EQ(k.character, 'a');
  EXPECT_EQ(k.scan, scan::A);
  // The shift state goes with the key read last, so each check must come before the next NextKey.
  EXPECT_EQ(GetShiftState() & 0x0F, 0);
  k = NextKey();
  EXPECT_EQ(k.scan, scan::Up);
  k = NextKey();
  EXPECT_EQ(k.character, 'A');
  EXPECT_EQ(k.scan, scan::A);
  EXPECT_NE(GetShiftState() & kShiftBits, 0);
  k = NextKey();  // Ctrl+H: by scan code and Ctrl bit, not by 08h
  EXPECT_EQ(k.scan, scan::H);
  EXPECT_NE(GetShiftState() & kCtrlBit, 0);
  k = NextKey();
  EXPECT_EQ(k.character, 0x08);
  EXPECT_EQ(k.scan, scan::BackSpace);
  EXPECT_EQ(GetShiftState() & kCtrlBit, 0);
  EXPECT_FALSE(PollKey().Any());
}

TEST_F(KeyboardTest, PollKeyDropsTypeAheadAndPollKeyKeepAheadKeepsIt) {
  HeadlessScreen screen;
  // A held arrow: repeats that piled up during the redraw are dropped.
  screen.Key(keys::Down);
  // Typed-ahead keys are already waiting when Down is read and go with it; Enter, queued by Key,
  // survives.
  screen.Console().PushTypedAhead(0, scan::Down);
  screen.Console().PushTypedAhead(0, scan::Down);
  screen.Key(keys::Enter);
  EXPECT_EQ(NextKey().scan, scan::Down);
  EXPECT_EQ(NextKey().scan, scan::Enter);

  // Fast typing into the line editor loses nothing.
  screen.Key(keys::Char('a'));
  screen.Console().PushTypedAhead('b', scan::B);
  screen.Console().PushTypedAhead('c', scan::C);
  std::string typed;
  for (int i = 0; i < 3; ++i) {
    KeyCode k;
    while (!(k = PollKeyKeepAhead()).Any()) {
    }
    typed += static_cast<char>(k.character);
  }
  EXPECT_EQ(typed, "abc");
}

TEST_F(KeyboardTest, ShiftHeldAloneShowsInTheShiftStateWithoutAKey) {
  HeadlessScreen screen;
  screen.HoldShift(kLeftShift);
  screen.Idle(3);
  screen.ReleaseShift();
  // Five polls in all: this one and the three in the loop see left Shift held, the fifth sees it
  // released.
  EXPECT_FALSE(PollKey().Any());
  EXPECT_EQ(GetShiftState() & kShiftBits, kLeftShift);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(PollKey().Any());
    EXPECT_EQ(GetShiftState() & kShiftBits, kLeftShift);
  }
  EXPECT_FALSE(PollKey().Any());
  EXPECT_EQ(GetShiftState(), 0);
}

TEST_F(KeyboardTest, WaitKeyDiscardsOneKey) {
  HeadlessScreen screen;
  screen.Keys({keys::Char('x'), keys::Esc});
  WaitKey();
  EXPECT_EQ(NextKey().scan, scan::Esc);
}

TEST_F(KeyboardTest, AnExhaustedScriptFailsLoudlyInsteadOfHanging) {
  HeadlessScreen screen;
  int calls = 0;
  struct OutOfKeys {};
  screen.Console().SetExhaustedHandler([&] {
    ++calls;
    // The first call only counts, so the loop below can finish; the second throws, which is the
    // only way out of WaitKey here.
    if (calls > 1) throw OutOfKeys{};
  });
  for (long i = 0; i < bios::HeadlessConsole::kExhaustedPolls; ++i) PollKey();
  EXPECT_EQ(calls, 1);
  EXPECT_THROW(WaitKey(), OutOfKeys);  // a wait that can never end
}

TEST_F(KeyboardTest, ClockIsDrawnAtItsAnchorInTheClockColour) {
  HeadlessScreen screen;
  ClockColumn = static_cast<std::int16_t>(textScreen.ColumnOffset + 67);
  ClockRow = 1;
  // No real second equals FFh, so the next idle poll must draw.
  ClockLastSecond = 0xFF;
  screen.SetClock(2024, 3, 7, 9, 5, 4);
  PollKey();
  // The 22 cells start 11 columns left of the anchor: 67 - 11 = 56, and they end at 77.
  EXPECT_TRUE(screen.HasText(56, 1, " 2024-03-07  09:05:04 ", colorScheme.clock));
  EXPECT_EQ(screen.CharAt(68, 1), ' ') << "the second blank at ClockColumn + 1";
  // A cell holds its attribute in the high byte and its character in the low byte.
  EXPECT_EQ(screen.Shown(77, 1), colorScheme.clock << 8 | ' ');
  EXPECT_EQ(screen.CharAt(55, 1), ' ');
  EXPECT_EQ(screen.AttrAt(55, 1), 0x07);
}

TEST_F(KeyboardTest, ClockRedrawsOncePerSecondAndAtOnceAfterFF) {
  HeadlessScreen screen(100, 30);
  ClockColumn = static_cast<std::int16_t>(textScreen.ColumnOffset + 50);
  ClockRow = 1;
  ClockLastSecond = 0xFF;
  screen.SetClock(1999, 12, 31, 23, 59, 58);
  PollKey();
  EXPECT_TRUE(screen.HasText(49, 1, " 1999-12-31  23:59:58 "));
  // Within the same second nothing is drawn, even over a changed field.
  PutText(49, 1, "XXXXXXXXXXXXXXXXXXXXXX", 0x07);
  // Taken after PutText, so that only refreshes made by the polls count.
  const long refreshes = screen.Console().RefreshCount();
  PollKey();
  PollKeyNoWait();
  EXPECT_TRUE(screen.HasText(49, 1, "XXXXXXXXXXXXXXXXXXXXXX"));
  EXPECT_EQ(screen.Console().RefreshCount(), refreshes);
  // FFh forces the next idle poll to draw within the same second.
  ClockLastSecond = 0xFF;
  PollKey();
  EXPECT_TRUE(screen.HasText(49, 1, " 1999-12-31  23:59:58 ", colorScheme.clock));
  EXPECT_EQ(screen.Console().RefreshCount(), refreshes + 1) << "one refresh of the 22 cells";
  // The next second.
  screen.SetClock(2000, 1, 1, 0, 0, 0);
  // The second goes from 58 down to 0: any change triggers a redraw, not just a larger value.
  PollKey();
  EXPECT_TRUE(screen.HasText(49, 1, " 2000-01-01  00:00:00 "));
  EXPECT_EQ(ClockLastSecond, 0x00);
}

TEST_F(KeyboardTest, ClockStandsStillWhileAKeyIsReadAndDuringWaitKey) {
  HeadlessScreen screen;
  ClockColumn = 67;
  ClockRow = 1;
  ClockLastSecond = 0xFF;
  screen.Keys({keys::Enter, keys::Esc});
  // A poll that returns a key leaves the clock undrawn and ClockLastSecond at FFh, so the first
  // idle poll below still draws.
  EXPECT_EQ(PollKey().scan, scan::Enter);
  WaitKey();
  EXPECT_TRUE(screen.HasText(56, 1, "      ", 0x07));
  PollKey();
  EXPECT_TRUE(screen.HasText(56, 1, " 2024-", colorScheme.clock));
}

TEST_F(KeyboardTest, ClockWithNoPlaceOrOffTheScreenDrawsNothingOutside) {
  HeadlessScreen screen(60, 20);
  ClockLastSecond = 0xFF;
  PollKey();  // ClockRow 0: not placed yet
  ClockColumn = 67;  // an 80-column anchor on 60 columns
  ClockRow = 1;
  // Set again because the poll above may have changed it.
  ClockLastSecond = 0xFF;
  PollKey();
  // The field starts at 67 - 11 = 56, so only five of its cells fit on 60 columns; the rest must
  // not wrap into row 2.
  EXPECT_TRUE(screen.HasText(56, 1, " 2024"));
  EXPECT_TRUE(screen.HasText(1, 2, "     ", 0x07));
}

}  // namespace
}  // namespace zepra

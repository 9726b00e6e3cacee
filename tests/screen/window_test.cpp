/*
 * Checks that windows draw what they should and leave no trace when closed. OpenWindow hands back
 * the cells it is about to cover, shadow included, and RestoreArea takes them by move together
 * with the same corners, from which the saved layout follows. The tests fill the screen with a
 * pattern, copy textScreen.cells, and compare the copy with the cells, and in places with the
 * console's display, after closing. Overlapping windows have to be closed in the reverse order of
 * opening.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/color_scheme.h"
#include "screen/headless_screen.h"
#include "screen/text_screen.h"
#include "screen/window.h"

namespace zepra {
namespace {

using testing::HeadlessScreen;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaultColors(); }

  // Every row a different text and attribute, so any misplaced cell shows.
  static void FillScreen() {
    // Goes one past LastRow, which leaves out the bottom row of the screen.
    for (int row = 1; row <= textScreen.LastRow + 1; ++row) {
      std::string text;
      // The characters stay between '!' and 'z'. Each row starts 7 further on than the one above,
      // so a cell moved by one row or one column shows a different character.
      for (int column = 1; column <= textScreen.Columns; ++column) text += static_cast<char>('!' + (row * 7 + column) % 90);
      PutText(1, row, text, static_cast<std::uint8_t>(row * 3));
    }
  }
};

TEST_F(WindowTest, DrawsFrameInteriorAndShadowThatKeepsTheCharacters) {
  HeadlessScreen screen;
  FillScreen();
  const std::vector<std::uint16_t> before = textScreen.cells;
  SavedArea saved = OpenWindow(10, 5, 30, 9);
  const std::uint8_t frame = colorScheme.windowFrame | colorScheme.windowBackground;
  const std::uint8_t inside = colorScheme.normalText | colorScheme.windowBackground;
  EXPECT_TRUE(screen.HasText(10, 5, "\x01" + std::string(19, '\x06') + "\x02", frame));
  for (int row = 6; row <= 8; ++row) {
    EXPECT_TRUE(screen.HasText(10, row, "\x05", frame));
    EXPECT_TRUE(screen.HasText(11, row, std::string(19, ' '), inside));
    EXPECT_TRUE(screen.HasText(30, row, "\x05", frame));
  }
  EXPECT_TRUE(screen.HasText(10, 9, "\x03" + std::string(19, '\x06') + "\x04", frame));
  // Shadow: columns 31-32 of rows 6-10 and row 10 from column 12 to 32.
  auto charBefore = [&](int column, int row) { return static_cast<char>(before[textScreen.Index(column, row)] & 0xFF); };
  // Rows 6 to 9 have only the two columns right of the window in shadow; row 10 is checked below.
  for (int row = 6; row <= 9; ++row) {
    for (int column = 31; column <= 32; ++column) {
      EXPECT_EQ(screen.AttrAt(column, row), colorScheme.shadow);
      EXPECT_EQ(screen.CharAt(column, row), charBefore(column, row));
      EXPECT_EQ(screen.Shown(column, row) >> 8, colorScheme.shadow);
    }
  }
  // FillScreen gave row 5 the attribute 5 * 3 = 15, which is still there.
  EXPECT_EQ(screen.AttrAt(31, 5), 15) << "no shadow beside the top border";
  for (int column = 12; column <= 32; ++column) {
    EXPECT_EQ(screen.AttrAt(column, 10), colorScheme.shadow);
    EXPECT_EQ(screen.CharAt(column, 10), charBefore(column, 10));
    EXPECT_EQ(screen.Shown(column, 10) >> 8, colorScheme.shadow);
  }
  // Columns 11 and 33 lie just outside the shadow's bottom row and keep row 10's attribute, 10 * 3
  // = 30.
  EXPECT_EQ(screen.AttrAt(11, 10), 30);
  EXPECT_EQ(screen.AttrAt(33, 10), 30);
  // The window is 21 by 5 cells; the shadow adds two columns and one row.
  EXPECT_EQ(saved.size(), 23u * 6u) << "the window widened by its shadow";
  RestoreArea(10, 5, 30, 9, std::move(saved));
  EXPECT_EQ(textScreen.cells, before);
  EXPECT_EQ(screen.Console().Display(), before);
}

// A shadow needs two columns to the right and a bottom border above LastRow. At 80 by 25, right 78
// still fits as the shadow ends in column 80, and bottom 23 fits as it falls on row 24.
TEST_F(WindowTest, NoShadowOnTheLastRowOrTheLastTwoColumns) {
  struct Case {
    int right, bottom;
    bool shadow;
  } cases[] = {{30, 23, true}, {30, 24, false}, {77, 10, true}, {78, 10, true}, {79, 10, false}, {80, 10, false}};
  for (const Case& c : cases) {
    HeadlessScreen screen;
    FillScreen();
    const std::vector<std::uint16_t> before = textScreen.cells;
    EXPECT_EQ(HasShadow(c.right, c.bottom), c.shadow) << c.right << "," << c.bottom;
    SavedArea saved = OpenWindow(c.right - 10, c.bottom - 4, c.right, c.bottom);
    // The windows here are 11 by 5, so 13 by 6 cells are saved with a shadow and 11 by 5 without.
    const std::size_t cells = c.shadow ? 13u * 6u : 11u * 5u;
    EXPECT_EQ(saved.size(), cells);
    if (!c.shadow && c.bottom < textScreen.LastRow + 1) {
      // right - 8 is the window's left column plus 2, where the bottom shadow would begin.
      EXPECT_EQ(textScreen.cells[textScreen.Index(c.right - 8, c.bottom + 1)], before[textScreen.Index(c.right - 8, c.bottom + 1)]);
    }
    RestoreArea(c.right - 10, c.bottom - 4, c.right, c.bottom, std::move(saved));
    EXPECT_EQ(textScreen.cells, before);
  }
}

TEST_F(WindowTest, NestedWindowsRestoreTheScreenExactlyWithTheCursorHome) {
  HeadlessScreen screen(100, 30);
  FillScreen();
  const std::vector<std::uint16_t> before = textScreen.cells;
  SavedArea outer = OpenWindow(5, 3, 60, 20);
  PutText(8, 3, " TITLE ", colorScheme.windowTitle | colorScheme.windowBackground);
  const std::vector<std::uint16_t> withOuter = textScreen.cells;
  // Reaches past the outer window's right and bottom edges, so it covers parts of that window, its
  // shadow and the bare screen at once.
  SavedArea inner = OpenWindow(40, 15, 90, 26);
  PutText(42, 16, "INSIDE", 0x0F);
  // Moved away from home so that the zeros below can only come from RestoreArea.
  SetCursor(10, 10);
  RestoreArea(40, 15, 90, 26, std::move(inner));
  EXPECT_EQ(textScreen.cells, withOuter);
  EXPECT_EQ(screen.Console().CursorRow(), 0);
  EXPECT_EQ(screen.Console().CursorColumn(), 0);
  RestoreArea(5, 3, 60, 20, std::move(outer));
  EXPECT_EQ(textScreen.cells, before);
  EXPECT_EQ(screen.Console().Display(), before);
}

TEST_F(WindowTest, SaveAreaIntoTheCallersBufferIsExact) {
  HeadlessScreen screen;
  FillScreen();
  const std::vector<std::uint16_t> before = textScreen.cells;
  // Exactly 21 by 5 cells: this form saves the bare rectangle, without room for a shadow, row by
  // row from the top left.
  std::vector<std::uint16_t> buffer(21 * 5, 0xEEEE);
  SaveAreaInto(10, 5, 30, 9, buffer.data());
  EXPECT_EQ(buffer[0], before[textScreen.Index(10, 5)]);
  EXPECT_EQ(buffer[21 * 5 - 1], before[textScreen.Index(30, 9)]);
  PutBlanks(1, 5, 256);
  RestoreAreaFrom(10, 5, 30, 9, buffer.data());
  EXPECT_EQ(textScreen.cells[textScreen.Index(10, 5)], before[textScreen.Index(10, 5)]);
  // Column 31 is just right of the area and stays blank, so the restore kept to its own columns.
  EXPECT_EQ(textScreen.cells[textScreen.Index(31, 5)], colorScheme.normalText << 8 | ' ');
  EXPECT_EQ(screen.Shown(30, 9), before[textScreen.Index(30, 9)]);
}

TEST_F(WindowTest, AWindowPartlyOffANarrowScreenDoesNotCorruptMemory) {
  HeadlessScreen screen(60, 20);
  // Columns 61 to 75 and rows 21 and 22 do not exist here. Saving and restoring must pass over the
  // same cells, or the cell checked below would get another one's content.
  SavedArea saved = OpenWindow(40, 15, 75, 22);
  RestoreArea(40, 15, 75, 22, std::move(saved));
  EXPECT_TRUE(screen.HasText(40, 15, " ", 0x07));
}

}  // namespace
}  // namespace zepra

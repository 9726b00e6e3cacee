/*
 * Checks the text screen against a console held in memory. A HeadlessScreen is made first in the
 * tests that draw, and it sets up the global textScreen to its size. Drawing then has two stages:
 * the calls change textScreen.cells, which HasText reads, and a refresh copies cells to the
 * console, which Shown reads. A cell is a 16-bit value with the attribute in the high byte and the
 * character in the low one. Screen columns and rows count from 1, cursor positions from 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "state/color_scheme.h"
#include "platform/dos_probe.h"
#include "screen/headless_screen.h"
#include "screen/text_screen.h"

namespace zepra {
namespace {

using testing::HeadlessScreen;

class TextScreenTest : public ::testing::Test {
 protected:
  // colorScheme is global and one test writes to its palette, so the defaults are set before each
  // test.
  void SetUp() override { SetDefaultColors(); }
};

// The offset is (columns - 80) / 2, rounded towards zero: 94 gives 7, 81 gives 0, 70 gives -5. 79
// must give 0 and not -1, which a right shift of the negative difference would yield.
TEST_F(TextScreenTest, ColumnOffsetCentresTheEightyColumnLayouts) {
  struct Case {
    int columns, rows, offset;
  } cases[] = {{80, 25, 0}, {94, 30, 7}, {100, 30, 10}, {81, 25, 0}, {70, 25, -5}, {79, 25, 0}};
  for (const Case& c : cases) {
    HeadlessScreen screen(c.columns, c.rows);
    EXPECT_EQ(textScreen.ColumnOffset, c.offset) << c.columns << " columns";
    EXPECT_EQ(textScreen.Columns, c.columns);
    // LastRow is one less than the number of rows: 24 on a screen of 25, whose bottom row is
    // therefore LastRow + 1.
    EXPECT_EQ(textScreen.LastRow, c.rows - 1);
    EXPECT_EQ(QueryLastRow(), c.rows - 1);
    EXPECT_EQ(textScreen.cells.size(), static_cast<std::size_t>(c.columns * c.rows));
  }
}

TEST_F(TextScreenTest, ASizeChangeIsTakenAtTheNextSetUp) {
  HeadlessScreen screen(80, 25);
  // The console alone changes here; textScreen keeps its old size, and so its old cell layout,
  // until the next set-up reads the new one.
  screen.Console().SetScreenSize(100, 30);
  EXPECT_EQ(textScreen.Columns, 80);
  ScreenInitSchemePalette();
  EXPECT_EQ(textScreen.Columns, 100);
  EXPECT_EQ(textScreen.LastRow, 29);
  EXPECT_EQ(textScreen.ColumnOffset, 10);
}

TEST_F(TextScreenTest, PutTextWithLengthZeroWritesTheWholeTextAndShowsIt) {
  HeadlessScreen screen;
  PutText(5, 3, "HELLO", 0x1E);
  EXPECT_TRUE(screen.HasText(5, 3, "HELLO", 0x1E));
  EXPECT_EQ(screen.CharAt(10, 3), ' ');
  EXPECT_EQ(screen.Shown(5, 3), 0x1E00 | 'H');
  // Up to an embedded NUL only.
  PutText(1, 4, std::string_view("AB\0CD", 5), 0x0F);
  // The length of 5 is given to the string_view because it would otherwise stop at the NUL by
  // itself. Column 3 is still the blank of the cleared screen, so neither the NUL nor what follows
  // it was written.
  EXPECT_TRUE(screen.HasText(1, 4, "A", 0x0F));
  EXPECT_TRUE(screen.HasText(3, 4, " ", 0x07));
}

// Here an explicit length of 0 means no cells, whereas PutText takes 0 as the whole text. Mixing
// up the two would lose or add text.
TEST_F(TextScreenTest, PutTextNoRefreshWithLengthZeroWritesNothingAndNeverShows) {
  HeadlessScreen screen;
  PutTextNoRefresh(5, 3, "HELLO", 0x1E, 0);
  EXPECT_TRUE(screen.HasText(5, 3, "     ", 0x07));
  PutTextNoRefresh(5, 3, "HELLO", 0x1E, 5);
  EXPECT_TRUE(screen.HasText(5, 3, "HELLO", 0x1E));
  // The cells already hold HELLO, but the console still has the blank in attribute 07h.
  // RefreshCells takes a cell index and a count, so five cells from column 5 reach column 9.
  EXPECT_EQ(screen.Shown(5, 3), 0x0720);
  RefreshCells(textScreen.Index(5, 3), 5);
  EXPECT_EQ(screen.Shown(9, 3), 0x1E00 | 'O');
}

// Rows lie one after the other in the cell array: at 80 columns A and B fill 79 and 80, and C and
// D fall on columns 1 and 2 of row 3.
TEST_F(TextScreenTest, ARunPastTheRightEdgeContinuesOnTheNextRow) {
  HeadlessScreen screen;
  PutText(79, 2, "ABCD", 0x0F);
  EXPECT_TRUE(screen.HasText(79, 2, "AB"));
  EXPECT_TRUE(screen.HasText(1, 3, "CD"));
}

TEST_F(TextScreenTest, WritesOffTheScreenAreDroppedNotFatal) {
  HeadlessScreen screen(60, 20);
  PutText(55, 3, "0123456789", 0x0F);  // below 80 columns: cut at the edge
  // Columns 55 to 60 take six of the ten characters. The rest is dropped, not carried to row 4 as
  // it would be at 80 columns.
  EXPECT_TRUE(screen.HasText(55, 3, "012345"));
  EXPECT_TRUE(screen.HasText(1, 4, "    "));
  PutText(-2, 5, "ABCDE", 0x0F);  // a negative ColumnOffset
  // A, B and C would fall on columns -2, -1 and 0; the start is cut without shifting the rest, so
  // D lands on column 1.
  EXPECT_TRUE(screen.HasText(1, 5, "DE"));
  PutText(1, 0, "X", 0x0F);
  PutText(1, 21, "X", 0x0F);
  PutText(61, 1, "X", 0x0F);
  PutBlanks(1, 20, 256);
  PaintSpan(50, 20, 40, kHorizontal);
  ScrollUp(1, 1, 90, 40);
  ScrollDown(-5, 0, 90, 40);
  // Only two cells are left from this index, so the count of 100 has to be cut to the end of the
  // array.
  RefreshCells(textScreen.cells.size() - 2, 100);
  SUCCEED();
}

TEST_F(TextScreenTest, BlanksAndTagMark) {
  HeadlessScreen screen;
  PutText(1, 2, "XXXXXXXXXX", 0x4E);
  PutBlanks(2, 2, 3);
  EXPECT_TRUE(screen.HasText(2, 2, "   ", colorScheme.normalText));
  PutBlanksOnWindow(6, 2, 2);
  EXPECT_TRUE(screen.HasText(6, 2, "  ", colorScheme.normalText | colorScheme.windowBackground));
  EXPECT_TRUE(screen.HasText(8, 2, "XXX", 0x4E));
  // The star asked for with 3, 4 stands in column 4 of row 4.
  PutTagMark(3, 4);
  EXPECT_TRUE(screen.HasText(4, 4, "*", colorScheme.tagMark));
}

TEST_F(TextScreenTest, FramePiecesAreTheirBytesInTheFrameColour) {
  HeadlessScreen screen;
  const std::uint8_t frame = colorScheme.windowFrame | colorScheme.windowBackground;
  struct Case {
    int code;
    char byte;
  } cases[] = {{kTopLeft, 0x01}, {kHorizontal, 0x06}, {kTopRight, 0x02}, {kVertical, 0x05},
               {kBottomLeft, 0x03}, {kBottomRight, 0x04}, {kLeftTee, 0x19}, {kRightTee, 0x17}};
  int row = 2;
  for (const Case& c : cases) {
    // A code is repeated over the whole width, here three cells. Each piece gets a row of its own,
    // so none overwrites another.
    PaintSpan(10, row, 3, c.code);
    EXPECT_TRUE(screen.HasText(10, row, std::string(3, c.byte), frame)) << "code " << c.code;
    EXPECT_EQ(screen.Shown(12, row), frame << 8 | c.byte);
    ++row;
  }
}

TEST_F(TextScreenTest, RecolourCodesDecideByTheFirstCellAndToggleBack) {
  HeadlessScreen screen;
  const ColorScheme& cs = colorScheme;
  const std::uint8_t win = cs.windowBackground;
  // The toggles are not exact inverses for every starting colour. In the tree, normalText turns
  // into selection, but selection turns back into treeItem; in the viewer, viewerLine comes back
  // as viewerText. An unknown attribute such as 4Eh becomes plain window text, not a selection.
  struct Case {
    int code;
    std::uint8_t before, after;
  } cases[] = {
      {kWindowBarToggle, static_cast<std::uint8_t>(cs.normalText | win), cs.selection},
      {kWindowBarToggle, win, cs.selection},
      {kWindowBarToggle, cs.selection, static_cast<std::uint8_t>(cs.normalText | win)},
      {kWindowBarToggle, 0x4E, static_cast<std::uint8_t>(cs.normalText | win)},
      {kTreeBarToggle, static_cast<std::uint8_t>(cs.treeItem | win), cs.selection},
      {kTreeBarToggle, static_cast<std::uint8_t>(cs.normalText | win), cs.selection},
      {kTreeBarToggle, cs.selection, static_cast<std::uint8_t>(cs.treeItem | win)},
      {kViewerToggle, cs.viewerText, cs.selection},
      {kViewerToggle, cs.viewerLine, cs.selection},
      {kViewerToggle, cs.selection, cs.viewerText},
      {kViewerBar, 0x07, cs.viewerLine},
  };
  for (const Case& c : cases) {
    PutText(1, 5, "ABCDEF", c.before);
    // Were each cell to decide for itself, the D in a plain window bar would turn into plain text
    // while its neighbours became the selection.
    PutText(4, 5, "D", 0x4E);  // only the first cell decides
    PaintSpan(1, 5, 6, c.code);
    EXPECT_TRUE(screen.HasText(1, 5, "ABCDEF", c.after))
        << "code " << std::hex << c.code << " on " << int{c.before};
    EXPECT_EQ(screen.Shown(6, 5), c.after << 8 | 'F');
  }
}

TEST_F(TextScreenTest, WindowBarToggleTwiceRestoresTheSpan) {
  HeadlessScreen screen;
  const std::uint8_t plain = colorScheme.normalText | colorScheme.windowBackground;
  PutText(31, 12, "Y:YES ", plain);
  PaintSpan(31, 12, 6, kWindowBarToggle);
  EXPECT_TRUE(screen.HasText(31, 12, "Y:YES ", colorScheme.selection));
  PaintSpan(31, 12, 6, kWindowBarToggle);
  EXPECT_TRUE(screen.HasText(31, 12, "Y:YES ", plain));
}

TEST_F(TextScreenTest, ShadowCodeRecoloursWithoutShowing) {
  HeadlessScreen screen;
  PutText(1, 3, "AB", 0x0F);
  PaintSpan(1, 3, 2, kShadow);
  EXPECT_TRUE(screen.HasText(1, 3, "AB", colorScheme.shadow));
  // The old attribute is still on the console, so a caller that paints a shadow must refresh those
  // cells itself.
  EXPECT_EQ(screen.Shown(1, 3), 0x0F00 | 'A');
}

// Row r of the test pattern: its number in the first columns.
void FillRows(int left, int right) {
  for (int row = 1; row <= textScreen.LastRow; ++row) {
    std::string text(static_cast<std::size_t>(right - left + 1), static_cast<char>('A' + row % 26));
    // Letter and attribute both follow from the row: row 8 is filled with 'I' in attribute 8.
    // After a scroll they tell which row a cell came from.
    PutText(left, row, text, static_cast<std::uint8_t>(row));
    PutText(1, row, std::to_string(100 + row), 0x0F);
  }
}

// The rows given are the ones that move: 8 to 20 go to 7 to 19. Row 7 is overwritten although it
// lies above the given top, and row 20 is left blank.
TEST_F(TextScreenTest, ScrollUpMovesRowsTopToBottomUpByOne) {
  HeadlessScreen screen;
  FillRows(10, 40);
  ScrollUp(10, 8, 40, 20);
  for (int row = 7; row <= 19; ++row) {
    EXPECT_TRUE(screen.HasText(10, row, std::string(31, static_cast<char>('A' + (row + 1) % 26)), row + 1))
        << "row " << row;
    EXPECT_TRUE(screen.HasText(1, row, std::to_string(100 + row))) << "outside the columns";
  }
  EXPECT_TRUE(screen.HasText(10, 20, std::string(31, ' '), 0x07));
  EXPECT_TRUE(screen.HasText(10, 6, std::string(31, 'G'), 6));
  EXPECT_TRUE(screen.HasText(10, 21, std::string(31, 'V'), 21));
  EXPECT_TRUE(screen.HasText(41, 7, " ", 0x07));
  EXPECT_EQ(screen.Shown(10, 7), 8 << 8 | 'I');
  EXPECT_EQ(screen.Shown(40, 20), 0x0720);
}

// The mirror case: rows 7 to 19 go to 8 to 20, so the row below the given bottom is overwritten
// and row 7 is left blank.
TEST_F(TextScreenTest, ScrollDownMovesRowsTopToBottomDownByOne) {
  HeadlessScreen screen;
  FillRows(10, 40);
  ScrollDown(10, 7, 40, 19);
  for (int row = 8; row <= 20; ++row) {
    EXPECT_TRUE(screen.HasText(10, row, std::string(31, static_cast<char>('A' + (row - 1) % 26)), row - 1))
        << "row " << row;
  }
  EXPECT_TRUE(screen.HasText(10, 7, std::string(31, ' '), 0x07));
  EXPECT_TRUE(screen.HasText(10, 6, std::string(31, 'G'), 6));
  EXPECT_TRUE(screen.HasText(10, 21, std::string(31, 'V'), 21));
  EXPECT_EQ(screen.Shown(10, 20), 19 << 8 | 'T');
}

// ScreenInit clears cells and console, homes the cursor, loads the default palette and leaves
// display mode; ScreenInitSchemePalette enters it with the scheme's palette. The 17 registers are
// 16 colours and the border, which follows entry 0.
TEST_F(TextScreenTest, SetUpClearsPalettesAndCursor) {
  HeadlessScreen screen;
  PutText(1, 1, "X", 0x4E);
  SetCursor(3, 4);
  ScreenInit();
  EXPECT_TRUE(screen.HasText(1, 1, " ", 0x07));
  EXPECT_EQ(screen.Shown(1, 1), 0x0720);
  EXPECT_EQ(screen.Console().CursorRow(), 0);
  EXPECT_EQ(screen.Console().CursorColumn(), 0);
  EXPECT_FALSE(screen.Console().InDisplayMode());
  const bios::PaletteRegisters defaults = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                           0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
  EXPECT_EQ(screen.Console().Palette(), defaults);

  colorScheme.palette[0] = 0x11;
  ScreenInitSchemePalette();
  EXPECT_TRUE(screen.Console().InDisplayMode());
  EXPECT_EQ(screen.Console().Palette()[0], 0x11);
  EXPECT_EQ(screen.Console().Palette()[6], 0x00);
  EXPECT_EQ(screen.Console().Palette()[16], 0x11) << "border = entry 0";
  ScreenReset();
  EXPECT_EQ(screen.Console().Palette(), defaults);
}

TEST_F(TextScreenTest, CursorShapes) {
  HeadlessScreen screen;
  ShowCursor();
  EXPECT_TRUE(screen.Console().CursorVisible());
  EXPECT_EQ(screen.Console().CursorStart(), 6);
  EXPECT_EQ(screen.Console().CursorEnd(), 7);
  HideCursor();
  EXPECT_FALSE(screen.Console().CursorVisible());
  SetCursorShape(0, 7);
  EXPECT_EQ(screen.Console().CursorStart(), 0);
  // The row comes first here, unlike PutText, which takes the column first.
  SetCursor(4, 9);
  EXPECT_EQ(screen.Console().CursorRow(), 4);
  EXPECT_EQ(screen.Console().CursorColumn(), 9);
}

TEST_F(TextScreenTest, PlatformProbesPass) {
  // 0 is the answer for yes.
  EXPECT_EQ(IsJapaneseMode(), 0);
  EXPECT_GE(DosMajorVersion(), 4);
}

// The lead byte table must match in full: a missing, wider or additional range gives 1. Versions
// below 4 are reported as 2, so 3 gives 2, while 4 and 7 come back unchanged.
TEST_F(TextScreenTest, JapaneseModeOnlyWithExactlyTheShiftJisLeadBytes) {
  struct Case {
    dos::LeadByteRanges table;
    int result;
  } cases[] = {
      {{{0x81, 0x9F}, {0xE0, 0xFC}}, 0},
      {{}, 1},  // no lead bytes at all
      {{{0x81, 0xFE}}, 1},
      {{{0x81, 0x9F}}, 1},
      {{{0x81, 0x9F}, {0xE0, 0xFC}, {0xFD, 0xFE}}, 1},
  };
  for (const Case& c : cases) {
    dos::OverrideDbcsLeadTable(c.table);
    EXPECT_EQ(IsJapaneseMode(), c.result) << ::testing::PrintToString(c.table);
  }
  struct Version {
    int major, result;
  } versions[] = {{3, 2}, {2, 2}, {4, 4}, {7, 7}};
  for (const Version& v : versions) {
    dos::OverrideDosVersion({v.major, 0});
    EXPECT_EQ(DosMajorVersion(), v.result) << "DOS " << v.major;
  }
  // The overrides outlive the test, so they are taken back for whichever test runs next.
  dos::ClearProbeOverrides();
}

}  // namespace
}  // namespace zepra

// Cursor and paging on a 25-row screen (18 members a column, 90 a page).
#include "list_fixture.h"

namespace zepra::testing {
namespace {

class MovementTest : public ListTest {
 protected:
  void Place(int n, int current) {
    ShowList(NumberedMembers(n));
    SavedPosition at;
    at.current = static_cast<std::int16_t>(current);
    const int first = current / PageSize() * PageSize();
    at.pageFirst = static_cast<std::int16_t>(first);
    at.cursorColumn = static_cast<std::int16_t>(4 + 16 * ((current - first) / 18));
    at.cursorRow = static_cast<std::int16_t>(5 + (current - first) % 18);
    ToggleCursorBar();
    RestorePosition(n, at);
    DrawPage(n);
    ToggleCursorBar();
  }

  void ExpectAt(int current, int pageFirst, int column, int row) {
    EXPECT_EQ(listState.current, current);
    EXPECT_EQ(listState.pageFirst, pageFirst);
    EXPECT_EQ(listState.cursorColumn, column);
    EXPECT_EQ(listState.cursorRow, row);
    // The bar is where the state says, on the member it names.
    EXPECT_EQ(Attr(column, row), 0xE0) << "bar at " << column << "," << row;
    char name[16];
    std::snprintf(name, sizeof name, "M%03d", current);
    EXPECT_EQ(Text(column, row, 4), name);
  }
};

TEST_F(MovementTest, DownAcrossThePageAndBack) {
  Place(100, 89);
  ExpectAt(89, 0, 68, 22);
  MoveDown(100);
  ExpectAt(90, 90, 4, 5);
  MoveUp(100);
  ExpectAt(89, 0, 68, 22);
}

TEST_F(MovementTest, LastMembersOfTheSecondPage) {
  Place(100, 99);
  ExpectAt(99, 90, 4, 14);
  MoveDown(100);
  ExpectAt(99, 90, 4, 14);
  NextColumn(100);
  ExpectAt(99, 90, 4, 14);
  PrevColumn(100);
  ExpectAt(89, 0, 68, 22);
}

TEST_F(MovementTest, ColumnsAndPageEnds) {
  Place(100, 5);
  ExpectAt(5, 0, 4, 10);
  NextColumn(100);
  ExpectAt(23, 0, 20, 10);
  PageLastItem(100);
  ExpectAt(89, 0, 68, 22);
  PageFirstItem(100);
  ExpectAt(0, 0, 4, 5);
  // Bottom of a column goes on at the top of the next one.
  Place(100, 17);
  MoveDown(100);
  ExpectAt(18, 0, 20, 5);
  MoveUp(100);
  ExpectAt(17, 0, 4, 22);
}

TEST_F(MovementTest, PagesLandOnTheFirstMember) {
  Place(100, 40);
  NextPage(100);
  ExpectAt(90, 90, 4, 5);
  NextPage(100);
  ExpectAt(90, 90, 4, 5);
  PrevPage(100);
  ExpectAt(0, 0, 4, 5);
  PrevPage(100);
  ExpectAt(0, 0, 4, 5);
}

TEST_F(MovementTest, DetailLayoutHasOneColumnAndOnePage) {
  Place(19, 0);
  for (auto move : {NextColumn, PrevColumn, NextPage, PrevPage}) {
    move(19);
    ExpectAt(0, 0, 4, 5);
  }
  for (int i = 0; i < 25; ++i) MoveDown(19);
  EXPECT_EQ(listState.current, 18);
  EXPECT_EQ(listState.cursorRow, 23);
  EXPECT_EQ(Attr(4, 23), 0xE0);
  EXPECT_EQ(Attr(77, 23), 0xE0);  // the detail bar spans 74 cells
  EXPECT_EQ(Attr(4, 22), 0x0E);
}

TEST_F(MovementTest, RestorePositionOnAShorterList) {
  struct Case {
    int saved;
    int n;
    int current, pageFirst, column, row;
  };
  for (const Case& c : {Case{150, 120, 119, 90, 20, 16}, Case{10, 5, 4, 0, 4, 9}, Case{30, 120, 30, 0, 20, 17}}) {
    SavedPosition saved;
    saved.current = static_cast<std::int16_t>(c.saved);
    saved.pageFirst = static_cast<std::int16_t>(c.saved / 90 * 90);
    saved.cursorColumn = static_cast<std::int16_t>(4 + 16 * ((c.saved % 90) / 18));
    saved.cursorRow = static_cast<std::int16_t>(5 + c.saved % 18);
    ShowList(NumberedMembers(c.n));
    ToggleCursorBar();
    RestorePosition(c.n, saved);
    DrawPage(c.n);
    ToggleCursorBar();
    ExpectAt(c.current, c.pageFirst, c.column, c.row);
  }
}

TEST_F(MovementTest, ScreensUnderEightRowsKeepTheCursorOnAMember) {
  // Six and seven rows leave room for one list row or two: every movement
  // keeps the cursor on a member, and the bar lies on the member it names.
  for (int rows : {6, 7}) {
    for (int n : {1, 2, 3, 5, 12}) {
      console_ = &bios::UseHeadlessConsole(80, rows);
      DrawListScreen();
      ShowList(NumberedMembers(n));
      for (int round = 0; round < 12; ++round) {
        for (auto move : {MoveDown, NextColumn, PageLastItem, MoveUp, PrevColumn, NextPage, PageFirstItem, PrevPage}) {
          move(n);
          ASSERT_GE(listState.current, 0) << rows << " rows, " << n << " members";
          ASSERT_LT(listState.current, n) << rows << " rows, " << n << " members";
          char name[16];
          std::snprintf(name, sizeof name, "M%03d", listState.current);
          ASSERT_EQ(Text(listState.cursorColumn, listState.cursorRow, 4), name) << rows << " rows, " << n;
        }
      }
    }
  }
}

TEST_F(MovementTest, RestorePositionComparesUnsigned) {
  SavedPosition saved;
  saved.current = -1;  // 0xFFFF: never below the last index
  RestorePosition(120, saved);
  EXPECT_EQ(listState.current, 119);
  RestorePosition(0, SavedPosition{});  // an empty list: n - 1 is the largest value
  EXPECT_EQ(listState.current, 0);
  EXPECT_EQ(listState.cursorRow, 5);
}

}  // namespace
}  // namespace zepra::testing

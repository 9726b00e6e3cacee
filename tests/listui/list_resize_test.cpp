// The member list and its boxes when the screen's size changes or is small:
// a resize draws the list as a fresh start at that size does, the page and
// bar follow the new LastRow, and every box stays between the top row and
// LastRow, whole or cut, never off the screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "list_fixture.h"
#include "listui/dialogs.h"
#include "screen/window.h"

namespace zepra::testing {
namespace {

class ListResizeTest : public ListTest {
 protected:
  // A list drawn from a fresh start at that size (load step and first pass).
  std::vector<std::uint16_t> FreshList(int columns, int rows, int members) {
    console_ = &bios::UseHeadlessConsole(columns, rows);
    listState = ListState{};
    DrawListScreen();
    ShowList(NumberedMembers(members));
    DrawCurrentWidePath(members);
    DrawTaggedCount();
    if (IsGridLayout(members)) DrawDetailsLine();
    ClockTick();  // the first key wait's
    return Snapshot();
  }

  // Polls until the script has been used up.
  void PollThrough() {
    while (console_->PendingEntries() > 0) PollKey();
    PollKey();
  }
};

TEST_F(ListResizeTest, EachSizeLooksAsAFreshStartThere) {
  struct Case {
    int members, columns, rows;
  };
  // 30 members: grid at 25 and 20 rows, the detail layout at 40.
  for (const Case c : {Case{30, 120, 40}, Case{30, 60, 20}, Case{30, 100, 30}, Case{5, 60, 20}, Case{200, 40, 12}}) {
    SCOPED_TRACE(std::to_string(c.members) + " members at " + std::to_string(c.columns) + "x" +
                 std::to_string(c.rows));
    const auto want = FreshList(c.columns, c.rows, c.members);
    FreshList(80, 25, c.members);
    ScreenLayer layer([] { RepaintListScreen(loopState.memberCount); });
    console_->PushResize(c.columns, c.rows);
    PollThrough();
    EXPECT_TRUE(Snapshot() == want);
  }
}

TEST_F(ListResizeTest, TheMemberUnderTheCursorStaysAndItsPageFollows) {
  FreshList(80, 25, 100);
  for (int i = 0; i < 25; ++i) MoveDown(100);  // member 25: column 20, row 12 on 25 rows
  ASSERT_EQ(listState.current, 25);
  ScreenLayer layer([] { RepaintListScreen(loopState.memberCount); });
  console_->PushResize(60, 20);  // LastRow 19: columns of 13, pages of 65
  PollThrough();
  EXPECT_EQ(listState.current, 25);
  EXPECT_EQ(listState.pageFirst, 0);
  EXPECT_EQ(listState.cursorColumn, 20);
  EXPECT_EQ(listState.cursorRow, 5 + 25 % 13);
  EXPECT_EQ(listState.listBottomRow, 17);
  // The bar is on it (the name's attribute with its nibbles swapped).
  const int column = textScreen.ColumnOffset + 20;
  EXPECT_EQ(textScreen.AttrAt(column, listState.cursorRow), colorScheme.fileName << 4);
  std::string name;
  for (int i = 0; i < 4; ++i) name += textScreen.CharAt(column + i, listState.cursorRow);
  EXPECT_EQ(name, "M025");

  console_->PushResize(120, 40);  // LastRow 39: columns of 33
  PollThrough();
  EXPECT_EQ(listState.current, 25);
  EXPECT_EQ(listState.cursorColumn, 4);
  EXPECT_EQ(listState.cursorRow, 30);
  // The movements work on the new page.
  MoveDown(100);
  EXPECT_EQ(listState.current, 26);
  EXPECT_EQ(listState.cursorRow, 31);
}

// A level's position saved before a resize (a nested archive left and come
// back to) names a place of the old pages: the same member is shown on the
// page of the new size.
TEST_F(ListResizeTest, APositionSavedAtAnotherSizeKeepsItsMember) {
  console_ = &bios::UseHeadlessConsole(60, 20);  // columns of 13, pages of 65
  DrawListScreen();
  RestorePosition(100, SavedPosition{89, 0, 68, 22});  // member 89 as 80x25 showed it
  EXPECT_EQ(listState.current, 89);
  EXPECT_EQ(listState.pageFirst, 65);
  EXPECT_EQ(listState.cursorColumn, 20);
  EXPECT_EQ(listState.cursorRow, 16);
  // One saved at this size is taken as it is.
  RestorePosition(100, SavedPosition{30, 0, 36, 9});
  EXPECT_EQ(listState.pageFirst, 0);
  EXPECT_EQ(listState.cursorColumn, 36);
  EXPECT_EQ(listState.cursorRow, 9);
}

TEST_F(ListResizeTest, ResizesWhileTheQuitQuestionIsOpen) {
  const auto wantOpen = [&] {
    FreshList(120, 40, 30);
    std::vector<std::uint16_t> shown;
    console_->SetExhaustedHandler([&] {
      shown = Snapshot();
      Press({Letter('n')});
    });
    ConfirmBox("", kQuitQuestion);
    return shown;
  }();
  const auto wantClosed = FreshList(120, 40, 30);

  FreshList(80, 25, 30);
  ScreenLayer layer([] { RepaintListScreen(loopState.memberCount); });
  console_->PushResize(40, 12);  // the box is cut here, and comes back whole
  console_->PushResize(120, 40);
  std::vector<std::uint16_t> shown;
  console_->SetExhaustedHandler([&] {
    shown = Snapshot();
    Press({Letter('n')});
  });
  EXPECT_EQ(ConfirmBox("", kQuitQuestion), kAnswerNo);
  EXPECT_TRUE(shown == wantOpen) << "the question as a fresh start shows it";
  EXPECT_TRUE(Snapshot() == wantClosed) << "closed, the list at the new size";
}

TEST_F(ListResizeTest, TheSortWindowKeepsItsStepThroughAResize) {
  // Field S chosen, the direction asked, D highlighted.
  const auto want = [&] {
    FreshList(100, 30, 30);
    std::vector<std::uint16_t> shown;
    Press({Letter('s'), kRight});
    console_->SetExhaustedHandler([&] {
      if (shown.empty()) shown = Snapshot();
      Press({kEsc});
    });
    SortMode mode = kSortNone;
    SortDialog(mode);
    return shown;
  }();
  FreshList(80, 25, 30);
  ScreenLayer layer([] { RepaintListScreen(loopState.memberCount); });
  Press({Letter('s'), kRight});
  console_->PushResize(30, 8);
  console_->PushResize(100, 30);
  std::vector<std::uint16_t> shown;
  console_->SetExhaustedHandler([&] {
    if (shown.empty()) shown = Snapshot();
    Press({kEsc});
  });
  SortMode mode = kSortNone;
  EXPECT_EQ(SortDialog(mode), 0);
  EXPECT_TRUE(shown == want);
}

// Every box of the list on small screens: on screen, between row 1 and
// LastRow, and the screen back as it was once it is closed.
TEST_F(ListResizeTest, BoxesOnSmallScreens) {
  struct Box {
    const char* name;
    std::function<void()> open;
  };
  const Box boxes[] = {
      {"quit question", [] { ConfirmBox("", kQuitQuestion); }},
      {"sort window", [] {
         SortMode mode = kSortNone;
         SortDialog(mode);
       }},
      {"error box", [] { ShowErrorBox(kMessageFileNotFound); }},
  };
  struct Size {
    int columns, rows;
  };
  for (const Size size : {Size{60, 20}, Size{40, 12}, Size{80, 9}, Size{30, 6}, Size{80, 5}, Size{80, 4}}) {
    for (const Box& box : boxes) {
      SCOPED_TRACE(std::string(box.name) + " at " + std::to_string(size.columns) + "x" + std::to_string(size.rows));
      const auto before = FreshList(size.columns, size.rows, 30);
      std::vector<std::uint16_t> shown;
      console_->SetExhaustedHandler([&] {
        shown = Snapshot();
        Press({kEsc});
      });
      box.open();
      ASSERT_FALSE(shown.empty());
      const auto cell = [&](int column, int row) {
        return shown[static_cast<std::size_t>((row - 1) * size.columns + column - 1)];
      };
      // The bottom screen row is never drawn on.
      for (int column = 1; column <= size.columns; ++column)
        EXPECT_EQ(cell(column, size.rows), before[static_cast<std::size_t>((size.rows - 1) * size.columns + column - 1)]);
      // The frame's top-left corner is on the screen, the box fully inside
      // where it fits.
      int corners = 0;
      for (int row = 1; row < size.rows; ++row)
        for (int column = 1; column <= size.columns; ++column)
          if ((cell(column, row) & 0xFF) == 0x01 &&
              (before[static_cast<std::size_t>((row - 1) * size.columns + column - 1)] & 0xFF) != 0x01)
            ++corners;
      EXPECT_GE(corners, 1) << "the box's top-left corner is shown";
      EXPECT_TRUE(Snapshot() == before) << "closing puts the list back";
    }
  }
}

}  // namespace
}  // namespace zepra::testing

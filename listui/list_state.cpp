/*
 * Moves a cursor bar through a paged list of n members and keeps one shared position (member, page
 * start, column, row) in step with the screen. A move inside the page takes the bar off, changes
 * the position and puts the bar on again; a move across a page edge redraws the page. The limits
 * endColumn, endRow and listBottomRow are only read here, so a list must have been read and its
 * page drawn before the movements are used. All geometry follows from textScreen.LastRow, so a
 * saved position is checked against the present size before it is reused.
 */
#include "listui/list_state.h"

#include <algorithm>

#include "listui/list_screen.h"
#include "screen/text_screen.h"

namespace zepra {

ListState listState;

namespace {

// Draws the page the state now names, with its tag marks and the bar.
void Redraw(int n) {
  DrawPage(n);
  DrawTagMarks(n);
  ToggleCursorBar();
}

// Unlike MoveBar this does not toggle the bar at the old place; Redraw toggles it once, after the
// new page is drawn.
void GoToNextPageStart(int n) {
  listState.pageFirst = static_cast<std::int16_t>(listState.pageFirst + PageSize());
  listState.current = listState.pageFirst;
  listState.cursorColumn = kFirstListColumn;
  listState.cursorRow = kListTopRow;
  Redraw(n);
}

// The cursor goes to the last place of the previous page.
void GoToPrevPageEnd(int n) {
  listState.pageFirst = static_cast<std::int16_t>(listState.pageFirst - PageSize());
  // Uses the pageFirst just lowered. A page that has another after it is full, so its last place
  // holds a member: with 90 per page, going back from page start 90 gives page start 0 and member
  // 89.
  listState.current = static_cast<std::int16_t>(listState.pageFirst + PageSize() - 1);
  listState.cursorColumn = kLastListColumn;
  listState.cursorRow = static_cast<std::int16_t>(GridBottomRow());
  Redraw(n);
}

// Moves the bar: off at the old place, the change, on at the new place.
template <typename Change>
void MoveBar(Change change) {
  // The bar is a nibble swap at the position held in listState, so the first toggle must run
  // before the change; otherwise the old cells stay highlighted.
  ToggleCursorBar();
  change();
  ToggleCursorBar();
}

}  // namespace

// A screen too short for the list (under 8 rows) still gets one row per
// column, from row 5, so no position arithmetic divides by zero and the
// cursor's row always names a member.
int ColumnHeight() { return std::max(1, textScreen.LastRow - 6); }
// With LastRow 24 a column holds 18 members, a page 90, and the grid uses rows 5 to 22.
int PageSize() { return 5 * ColumnHeight(); }
int GridBottomRow() { return std::max(kListTopRow, textScreen.LastRow - 2); }
// Must agree with ListBottomRowFor: n >= LastRow - 4 and n > LastRow - 5 are the same test. With
// LastRow 24, 19 members still fit the detail rows 5 to 23, and 20 switch to the grid.
bool IsGridLayout(int n) { return n >= textScreen.LastRow - 4; }
int ListBottomRowFor(int n) {
  return n > textScreen.LastRow - 5 ? GridBottomRow() : std::max(kListTopRow, textScreen.LastRow - 1);
}

void ToggleCursorBar() {
  ToggleBar(textScreen.ColumnOffset + listState.cursorColumn, listState.cursorRow, listState.barWidth);
}

void MoveDown(int n) {
  ListState& s = listState;
  // Pages only from the last place of the grid, and only when members follow this page.
  if (s.cursorColumn == kLastListColumn && s.cursorRow == GridBottomRow() &&
      s.pageFirst + PageSize() < n) {
    GoToNextPageStart(n);
  } else if ((s.cursorColumn < s.endColumn && s.cursorRow < s.listBottomRow) ||
             (s.cursorColumn == s.endColumn && s.cursorRow < s.endRow)) {
    // Columns before endColumn are full down to listBottomRow; the one at endColumn stops at
    // endRow. On the last member no branch applies and the bar stays.
    MoveBar([&] {
      ++s.cursorRow;
      ++s.current;
    });
  } else if (s.cursorColumn < s.endColumn) {
    MoveBar([&] {
      s.cursorColumn = static_cast<std::int16_t>(s.cursorColumn + kGridColumnStep);
      s.cursorRow = kListTopRow;
      ++s.current;
    });
  }
}

void MoveUp(int n) {
  ListState& s = listState;
  if (s.cursorColumn == kFirstListColumn && s.cursorRow == kListTopRow && s.pageFirst > 0) {
    GoToPrevPageEnd(n);
  } else if (s.cursorRow > kListTopRow) {
    MoveBar([&] {
      --s.cursorRow;
      --s.current;
    });
  } else if (s.cursorColumn > kFirstListColumn) {
    MoveBar([&] {
      // The column to the left is full, so its bottom row holds the member just before this one.
      s.cursorRow = s.listBottomRow;
      s.cursorColumn = static_cast<std::int16_t>(s.cursorColumn - kGridColumnStep);
      --s.current;
    });
  }
}

void NextColumn(int n) {
  ListState& s = listState;
  // From the last column the bar goes to the first place of the next page, not to the same row.
  if (s.cursorColumn == kLastListColumn && s.pageFirst + PageSize() < n) {
    GoToNextPageStart(n);
  } else if ((s.cursorColumn + kGridColumnStep == s.endColumn && s.cursorRow <= s.endRow) ||
             s.cursorColumn + kGridColumnStep < s.endColumn) {
    MoveBar([&] {
      s.cursorColumn = static_cast<std::int16_t>(s.cursorColumn + kGridColumnStep);
      // The same row one column over is a full column of members away: with 18 per column, member
      // 3 leads to member 21.
      s.current = static_cast<std::int16_t>(s.current + ColumnHeight());
    });
  }
}

// No row check is needed, because columns to the left are full. From the first column the bar goes
// to the last place of the previous page.
void PrevColumn(int n) {
  ListState& s = listState;
  if (s.cursorColumn == kFirstListColumn && s.pageFirst > 0) {
    GoToPrevPageEnd(n);
  } else if (s.cursorColumn > kFirstListColumn) {
    MoveBar([&] {
      s.cursorColumn = static_cast<std::int16_t>(s.cursorColumn - kGridColumnStep);
      s.current = static_cast<std::int16_t>(s.current - ColumnHeight());
    });
  }
}

void NextPage(int n) {
  if (listState.pageFirst + PageSize() < n) GoToNextPageStart(n);
}

// Lands on the first member of the previous page, where MoveUp and PrevColumn land on its last.
void PrevPage(int n) {
  ListState& s = listState;
  if (s.pageFirst >= 1) {
    s.pageFirst = static_cast<std::int16_t>(s.pageFirst - PageSize());
    s.current = s.pageFirst;
    s.cursorColumn = kFirstListColumn;
    s.cursorRow = kListTopRow;
    Redraw(n);
  }
}

void PageFirstItem(int) {
  ListState& s = listState;
  MoveBar([&] {
    s.cursorColumn = kFirstListColumn;
    s.cursorRow = kListTopRow;
    s.current = s.pageFirst;
  });
}

void PageLastItem(int) {
  ListState& s = listState;
  MoveBar([&] {
    s.cursorColumn = s.endColumn;
    s.cursorRow = s.endRow;
    // Works from the column and row just set. Integer division turns columns 4, 20, 36, 52 and 68
    // into 0 to 4: with 18 per column, column 36 and row 10 give 2 * 18 + 5 = 41 past pageFirst.
    s.current = static_cast<std::int16_t>((s.cursorColumn / kGridColumnStep) * ColumnHeight() + s.cursorRow -
                                          kListTopRow + s.pageFirst);
  });
}

namespace {

// A grid position names its member by page, column and row; one saved at
// another screen size names a place this screen's pages do not have.
bool FitsThisScreen(const SavedPosition& p) {
  const int h = ColumnHeight();
  const int column = p.cursorColumn - kFirstListColumn;
  // The last term recomputes the member from its place. With 18 rows, page start 90, column 20 and
  // row 7 give 90 + 18 + 2 = 110; with 24 rows a page holds 120, so page start 90 is refused.
  return p.pageFirst >= 0 && p.pageFirst % PageSize() == 0 && column >= 0 && column % kGridColumnStep == 0 &&
         column / kGridColumnStep < 5 && p.cursorRow >= kListTopRow && p.cursorRow < kListTopRow + h &&
         p.pageFirst + column / kGridColumnStep * h + (p.cursorRow - kListTopRow) == p.current;
}

}  // namespace

void RestorePosition(int n, const SavedPosition& saved) {
  ListState& s = listState;
  // Compared as unsigned 16-bit numbers: with n = 0, n - 1 is the largest.
  const auto savedCurrent = static_cast<std::uint16_t>(saved.current);
  const auto last = static_cast<std::uint16_t>(n - 1);
  const bool grid = IsGridLayout(n);
  s.barWidth = grid ? kGridBarWidth : kDetailBarWidth;
  // In the detail layout the whole list is one page, so the row follows from the member alone and
  // the saved page and column are ignored.
  if (!grid) {
    s.cursorColumn = kFirstListColumn;
    s.pageFirst = 0;
    s.current = static_cast<std::int16_t>(savedCurrent <= last ? saved.current : n - 1);
    s.cursorRow = static_cast<std::int16_t>(s.current + kListTopRow);
  } else if (savedCurrent <= last && FitsThisScreen(saved)) {
    s.current = saved.current;
    s.pageFirst = saved.pageFirst;
    s.cursorColumn = saved.cursorColumn;
    s.cursorRow = saved.cursorRow;
  } else if (savedCurrent <= last) {
    // Saved at another screen size (the terminal was resized since): the
    // same member, on the page this size shows it.
    s.current = saved.current;
    PlaceCursorOnItsPage(n);
  } else {
    // The list became shorter than the saved member, so the last one is taken. With n = 100 and 18
    // rows: member 99, page start 90, ninth place after it, column 4, row 14.
    const int i = n - 1;
    const int h = ColumnHeight();
    const int first = (i / PageSize()) * PageSize();
    const int p = i - first;
    s.pageFirst = static_cast<std::int16_t>(first);
    s.cursorColumn = static_cast<std::int16_t>(kFirstListColumn + kGridColumnStep * (p / h));
    s.cursorRow = static_cast<std::int16_t>(kListTopRow + p % h);
    s.current = static_cast<std::int16_t>(i);
  }
}

SavedPosition CurrentPosition() {
  return SavedPosition{listState.current, listState.pageFirst, listState.cursorColumn, listState.cursorRow};
}

void PlaceCursorOnItsPage(int n) {
  ListState& s = listState;
  // An empty list gives member 0. Nothing is drawn here: the caller takes the bar off before the
  // call and puts it on afterwards, as ShowMember does.
  const int i = std::clamp<int>(s.current, 0, std::max(n - 1, 0));
  s.current = static_cast<std::int16_t>(i);
  if (!IsGridLayout(n)) {
    s.barWidth = kDetailBarWidth;
    s.pageFirst = 0;
    s.cursorColumn = kFirstListColumn;
    s.cursorRow = static_cast<std::int16_t>(kListTopRow + i);
    return;
  }
  const int h = ColumnHeight();
  s.barWidth = kGridBarWidth;
  s.pageFirst = static_cast<std::int16_t>(i / PageSize() * PageSize());
  const int p = i - s.pageFirst;
  s.cursorColumn = static_cast<std::int16_t>(kFirstListColumn + kGridColumnStep * (p / h));
  s.cursorRow = static_cast<std::int16_t>(kListTopRow + p % h);
}

}  // namespace zepra

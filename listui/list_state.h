// The cursor and page position in the member list, and its movements.
#pragma once

#include <cstdint>

#include "state/archive_stack.h"

namespace zepra {

// First list row and the five grid columns (80-column layout).
inline constexpr int kListTopRow = 5;
inline constexpr int kFirstListColumn = 4;
inline constexpr int kLastListColumn = 68;
inline constexpr int kGridColumnStep = 16;
inline constexpr int kDetailBarWidth = 74;
inline constexpr int kGridBarWidth = 12;

struct ListState {
  std::int16_t current = 0;       // member under the cursor
  std::int16_t pageFirst = 0;     // first member of the page
  std::int16_t cursorColumn = 4;  // 4, 20, 36, 52 or 68; always 4 in the detail layout
  std::int16_t cursorRow = 5;     // screen row of the bar
  std::int16_t barWidth = 74;     // 74 detail, 12 grid
  std::int16_t listBottomRow = 23;  // LastRow - 1 detail, LastRow - 2 grid (set by the readers)
  std::int16_t endColumn = 4;     // position of the last member drawn on the page
  std::int16_t endRow = 5;
};

extern ListState listState;

// Members per grid column (LastRow - 6) and per page (5 columns).
int ColumnHeight();
int PageSize();
// The grid's last list row, LastRow - 2.
int GridBottomRow();
// n members use the grid layout (n >= LastRow - 4).
bool IsGridLayout(int n);
// The list's bottom row for n members read (the readers' step 7).
int ListBottomRowFor(int n);

// The cursor bar on or off at the ListState position.
void ToggleCursorBar();

// Movements; n is the member count.
void MoveDown(int n);
void MoveUp(int n);
void NextColumn(int n);
void PrevColumn(int n);
void NextPage(int n);
void PrevPage(int n);
void PageFirstItem(int n);
void PageLastItem(int n);

// After a read: back to the saved position, or onto the last member when the
// list became shorter.
void RestorePosition(int n, const SavedPosition& saved);
// Keeps the current member and puts the page and the bar where this screen
// size shows it (after a resize).
void PlaceCursorOnItsPage(int n);
// The position of the current level, for saving into the archive stack.
SavedPosition CurrentPosition();

}  // namespace zepra

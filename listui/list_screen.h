// The member list screen: frame, header, key bar, the page of members in the
// detail or the grid layout, tag marks and the cursor bar. Columns are those
// of the 80-column layout; every drawing adds ColumnOffset.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/member_table.h"
#include "screen/window.h"

namespace zepra {

// The fixed attribute of the details line under the grid.
inline constexpr std::uint8_t kDetailsLineAttribute = 0xA0;

// Screen set-up with the scheme's palette, cursor hidden, frame, title and
// header captions.
void DrawListScreen();
// Key bar, archiver name, archive chain, blank list area, then the wait box.
void DrawKeyBar();
// The same without the wait box.
void DrawKeyBarAndChain();
// The whole screen again at the current size, for n members read: the page
// and the cursor's place on it follow the new LastRow, the member under the
// cursor stays (a resize).
void RepaintListScreen(int n);
// Header values and the members of the page from ListState.pageFirst.
void DrawPage(int n);
// Tag marks of the members on the page.
void DrawTagMarks(int n);
// Swaps the nibbles of the attribute of width cells from (column, row), as
// read from the first cell. Screen columns (ColumnOffset included).
void ToggleBar(int column, int row, int width);

// The tagged count in the header.
void DrawTaggedCount();
// The details line of the current member (grid layout).
void DrawDetailsLine();
// On a terminal wider than the 80-column layout, the cells right of the
// frame: their count, and a member's full stored name drawn on them beside
// a row (blanked first; nothing when too few).
inline constexpr int kWideMarginMinimum = 8;
int WideMarginWidth();
void ClearWideMargin(int row);
void DrawWidePath(int row, std::string_view path);
// The same beside the details line (grid) or the cursor's row (detail
// layout), the other rows' cells blanked.
void DrawCurrentWidePath(int n);
// The tag mark (or its blanks) of the member under the cursor.
void DrawCursorTagMark();

// A NUL-terminated text field of a member row, without its terminator.
std::string_view FieldText(const char* field, std::size_t capacity);

// The member's name as a list row shows it: "README  .TXT", in the name case.
std::string DisplayName(const MemberEntry& entry);
// Upper case, or lower case when nameCase is "2".
std::string& ApplyNameCase(std::string& text);
// The file-name parts of the level paths joined with "/".
std::string ArchiveChain(const std::vector<std::string>& levelPaths);

// While a Shift key is held: row 2 shows the member's stored directory.
// Destroying it puts row 2 back.
class PathPeek {
 public:
  explicit PathPeek(std::string_view directory);
  ~PathPeek();
  PathPeek(const PathPeek&) = delete;
  PathPeek& operator=(const PathPeek&) = delete;

 private:
  SavedArea saved_;
};

// Makes the readers draw through this screen (key bar, wait box, list bottom
// row, format error boxes) and the DOS layer ask the critical-error box.
void InstallListScreenHooks();

}  // namespace zepra

// The text screen: one buffer of character cells (low byte the code page 932
// character, high byte the attribute) and the drawing operations on it.
// Writing a cell and showing it are separate steps: drawing writes cells,
// RefreshCells hands exactly those cells to the display backend.
// Coordinates are 1-based (column, row); callers keep writes on the screen.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zepra {

struct TextScreen {
  std::vector<std::uint16_t> cells;  // Columns x (LastRow + 1), row-major
  std::int16_t Columns = 80;
  std::int16_t LastRow = 24;  // bottom row the program draws on, 1-based
  std::int16_t ColumnOffset = 0;  // (Columns - 80) / 2, centres the layouts

  std::size_t Index(int column, int row) const {
    return static_cast<std::size_t>((row - 1) * Columns + (column - 1));
  }
  char CharAt(int column, int row) const { return static_cast<char>(cells[Index(column, row)] & 0xFF); }
  std::uint8_t AttrAt(int column, int row) const { return static_cast<std::uint8_t>(cells[Index(column, row)] >> 8); }
};

extern TextScreen textScreen;

// The byte left for half of a double-byte character that the screen's edge
// cuts off (DEL, shown as the placeholder of bytes that are no character).
inline constexpr char kCutHalf = 0x7F;

// PaintSpan codes.
enum PaintCode : int {
  kTopLeft = 1, kHorizontal = 2, kTopRight = 3, kVertical = 4, kBottomLeft = 5, kBottomRight = 6,
  kLeftTee = 9, kRightTee = 10,
  kViewerBar = 0x4D, kTreeBarToggle = 0x61, kViewerToggle = 0x62, kWindowBarToggle = 0x63, kShadow = 0x64,
};

// Start-up screen facts: Columns, LastRow and the cell buffer from the
// display's size; ColumnOffset stays 0 until the first ScreenInit*.
void ReadScreenFacts();
// The display's size now: cell buffer, Columns, LastRow and ColumnOffset
// afresh, the screen blank; the palette stays (a resize).
void TakeScreenSize();
void ScreenInit();               // default palette; before handing the terminal to someone else
void ScreenInitSchemePalette();  // colorScheme palette; the program's own display
void ScreenReset();
void ClearScreen();
void SetDefaultPalette();
int QueryLastRow();
int IsJapaneseMode();
// False when there is no terminal to draw on and read keys from.
bool HasDisplay();  // 0 in Japanese mode (the Shift-JIS lead-byte table), else 1
int DosMajorVersion();

// length 0: the text up to its end (or its first NUL).
void PutText(int column, int row, std::string_view text, std::uint8_t attribute, int length = 0);
// length 0 writes nothing.
void PutTextNoRefresh(int column, int row, std::string_view text, std::uint8_t attribute, int length);
void RefreshCells(std::size_t firstCell, std::size_t count);
void PutBlanks(int column, int row, int count);
void PutBlanksOnWindow(int column, int row, int count);
void PutTagMark(int column, int row);
void PaintSpan(int column, int row, int count, int code);
void ScrollUp(int left, int top, int right, int bottom);
void ScrollDown(int left, int top, int right, int bottom);

void ShowCursor();  // underline, scan lines 6-7
void HideCursor();
void SetCursorShape(int startLine, int endLine);  // insert 5-7, overwrite 0-7
void SetCursor(int row0, int column0);            // 0-based

}  // namespace zepra

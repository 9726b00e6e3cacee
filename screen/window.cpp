#include "screen/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "state/color_scheme.h"
#include "platform/dos_console.h"
#include "screen/text_screen.h"

namespace zepra {
namespace {

int Rows() { return textScreen.Columns > 0 ? static_cast<int>(textScreen.cells.size()) / textScreen.Columns : 0; }

struct Rect {
  int left, top, right, bottom;
  std::size_t Width() const { return static_cast<std::size_t>(right - left + 1); }
  std::size_t Height() const { return static_cast<std::size_t>(bottom - top + 1); }
  bool Valid() const { return right >= left && bottom >= top; }
};

Rect Widened(int left, int top, int right, int bottom) {
  if (HasShadow(right, bottom)) return {left, top, right + 2, bottom + 1};
  return {left, top, right, bottom};
}

bool OnScreen(int column, int row) { return column >= 1 && column <= textScreen.Columns && row >= 1 && row <= Rows(); }

// Cells of the rectangle that lie off the screen are neither read nor
// written: they stay zero in the saved block.
void CopyOut(const Rect& r, std::uint16_t* buffer) {
  std::size_t k = 0;
  for (int row = r.top; row <= r.bottom; ++row)
    for (int column = r.left; column <= r.right; ++column, ++k)
      if (OnScreen(column, row)) buffer[k] = textScreen.cells[textScreen.Index(column, row)];
}

void CopyIn(const Rect& r, const std::uint16_t* buffer) {
  std::size_t k = 0;
  for (int row = r.top; row <= r.bottom; ++row)
    for (int column = r.left; column <= r.right; ++column, ++k)
      if (OnScreen(column, row)) textScreen.cells[textScreen.Index(column, row)] = buffer[k];
  // Whole rows, so the shadow columns are shown too.
  const int top = std::max(r.top, 1), bottom = std::min(r.bottom, Rows());
  if (top <= bottom) {
    RefreshCells(textScreen.Index(1, top),
                 static_cast<std::size_t>(bottom - top + 1) * static_cast<std::size_t>(textScreen.Columns));
  }
  SetCursor(0, 0);
}

[[noreturn]] void InsufficientMemory() {
  ScreenInit();
  dos::DisplayString("Insufficient memories.\n");
  ShowCursor();
  std::exit(0);
}

void PaintShadow(int column, int row, int count) {
  PaintSpan(column, row, count, kShadow);
  if (OnScreen(column, row)) RefreshCells(textScreen.Index(column, row), static_cast<std::size_t>(count));
}

}  // namespace

bool HasShadow(int right, int bottom) { return bottom < textScreen.LastRow && right < textScreen.Columns - 1; }

SavedArea SaveArea(int left, int top, int right, int bottom) {
  const Rect r = Widened(left, top, right, bottom);
  if (!r.Valid()) return {};
  SavedArea saved;
  try {
    saved.assign(r.Width() * r.Height(), 0);
  } catch (const std::bad_alloc&) {
    InsufficientMemory();
  }
  CopyOut(r, saved.data());
  return saved;
}

void RestoreArea(int left, int top, int right, int bottom, SavedArea&& saved) {
  const Rect r = Widened(left, top, right, bottom);
  SavedArea area = std::move(saved);
  if (!r.Valid() || area.size() < r.Width() * r.Height()) return;  // not this rectangle's block
  CopyIn(r, area.data());
}

SavedArea OpenWindow(int left, int top, int right, int bottom) {
  SavedArea saved = SaveArea(left, top, right, bottom);
  const bool shadow = HasShadow(right, bottom);
  const int inner = right - left - 1;
  PaintSpan(left, top, 1, kTopLeft);
  PaintSpan(left + 1, top, inner, kHorizontal);
  PaintSpan(right, top, 1, kTopRight);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    if (shadow) PaintShadow(right + 1, row, 2);
    PaintSpan(left, row, 1, kVertical);
    PutBlanksOnWindow(left + 1, row, inner);
    PaintSpan(right, row, 1, kVertical);
  }
  if (shadow) PaintShadow(right + 1, bottom, 2);
  PaintSpan(left, bottom, 1, kBottomLeft);
  PaintSpan(left + 1, bottom, inner, kHorizontal);
  PaintSpan(right, bottom, 1, kBottomRight);
  if (shadow) {
    PaintSpan(left + 2, bottom + 1, right - left + 1, kShadow);
    if (OnScreen(1, bottom + 1)) RefreshCells(textScreen.Index(1, bottom + 1), static_cast<std::size_t>(textScreen.Columns));
  }
  return saved;
}

void SaveAreaInto(int left, int top, int right, int bottom, std::uint16_t* buffer) {
  const Rect r{left, top, right, bottom};
  if (r.Valid()) CopyOut(r, buffer);
}

void RestoreAreaFrom(int left, int top, int right, int bottom, const std::uint16_t* buffer) {
  const Rect r{left, top, right, bottom};
  if (r.Valid()) CopyIn(r, buffer);
}

}  // namespace zepra

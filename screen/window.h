// Framed windows with a drop shadow that save the cells they cover; they
// nest strictly (close in reverse order of opening).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zepra {

// The saved cells of a window's rectangle (widened by the shadow), row after
// row, exactly as they lay in the cell buffer, and the screen size they
// belong to: an area saved before a resize is never copied back (RestoreArea
// draws the screen's layers again instead).
struct SavedArea : std::vector<std::uint16_t> {
  unsigned generation = 0;
};

// A window's outer rectangle in screen columns and rows, 1-based, inclusive.
struct WindowRect {
  int left = 1, top = 1, right = 1, bottom = 1;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// Moves a rectangle onto the screen, keeping its size where it fits: not
// past the right edge or below LastRow (the bottom screen row is never
// drawn on), not off the left edge or the top. Where it is larger than the
// screen it is cut at the right and at LastRow.
WindowRect FitOnScreen(WindowRect r);

bool HasShadow(int right, int bottom);
SavedArea OpenWindow(int left, int top, int right, int bottom);
SavedArea SaveArea(int left, int top, int right, int bottom);
// Same rectangle as the matching OpenWindow/SaveArea; consumes the area.
void RestoreArea(int left, int top, int right, int bottom, SavedArea&& saved);

// For the critical-error box: no widening, no allocation. The buffer holds
// (right - left + 1) x (bottom - top + 1) cells.
void SaveAreaInto(int left, int top, int right, int bottom, std::uint16_t* buffer);
void RestoreAreaFrom(int left, int top, int right, int bottom, const std::uint16_t* buffer);

// ---- Resizing -------------------------------------------------------------
// The key waits (PollKey, PollKeyKeepAhead, PollKeyNoWait, WaitKey) notice a
// change of the display's size and call ResizeScreen before they look for a
// key, so every screen with a key loop is redrawn at once:
//   1. the look of every open Window (its cells, frame to frame, as they are)
//      is kept;
//   2. the new size is taken: the cell buffer, Columns, LastRow and
//      ColumnOffset (centred, as at start-up);
//   3. the topmost ScreenLayer draws the whole screen again from its state;
//   4. every Window opened above it is placed again by its placement
//      function (then FitOnScreen), opened there (saving the new cells under
//      it) and drawn by its contents function, or given its kept look back.
// The key wait then returns "no key": loops go round once and draw with the
// new geometry. A screen that covers the whole screen and owns a key loop
// holds a ScreenLayer; a window that waits for keys is a Window, and its
// owner draws relative to Rect() read after each key wait (the rectangle
// moves with a resize). LineEdit follows the Window on top by itself.
// A plain OpenWindow/SaveArea is not redrawn: its RestoreArea after a
// resize draws the layers again, so the screen is whole once it is closed.

// A full screen that can draw itself again from its own state.
class ScreenLayer {
 public:
  explicit ScreenLayer(std::function<void()> repaint);
  ~ScreenLayer();
  ScreenLayer(const ScreenLayer&) = delete;
  ScreenLayer& operator=(const ScreenLayer&) = delete;
};

// An open window (OpenWindow) that follows resizes. place computes its
// rectangle from the current geometry (textScreen.ColumnOffset, LastRow),
// with the same formula the window is first opened by; it is called again
// after each resize. contents, when given, draws what the window shows from
// its owner's state, relative to Rect(): it runs once the window is open and
// again after each resize (a window cut by a small screen then comes back
// whole); without it the window's cells are carried over as they were. The
// destructor (or Close) puts back what it covers.
class Window {
 public:
  using Placement = std::function<WindowRect()>;
  explicit Window(Placement place, std::function<void()> contents = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void Close();
  const WindowRect& Rect() const { return rect_; }
  int Left() const { return rect_.left; }
  int Top() const { return rect_.top; }
  int Right() const { return rect_.right; }
  int Bottom() const { return rect_.bottom; }
  // Whether the row dy below the top border lies inside (the top border
  // itself counts: titles go there). A window cut short by a small screen
  // holds fewer rows; what falls outside is not drawn.
  bool Holds(int dy) const { return dy == 0 || (dy > 0 && rect_.top + dy < rect_.bottom); }

 private:
  friend void RedrawLayers(bool takeSize);
  Placement place_;
  std::function<void()> contents_;
  WindowRect rect_;
  SavedArea saved_;
  bool open_ = false;
};

// Takes the display's new size and draws every layer again (above).
void ResizeScreen();
// Draws the topmost ScreenLayer and the Windows above it again, same size.
void RedrawScreenLayers();
// Counts the resizes taken so far.
unsigned ScreenGeneration();
// The rectangle of the Window on top, if any is open.
const WindowRect* TopWindowRect();

}  // namespace zepra

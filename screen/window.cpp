/*
 * Draws framed windows into the shared textScreen.cells buffer and undoes them by copying back the
 * cells they covered. Screens and Windows register in one list, bottom first, and a redraw starts
 * from the topmost screen in it, then opens the Windows above that again in order. Each saved
 * block carries the generation it was taken in; when that differs from the current one,
 * RestoreArea redraws the layers instead of copying. Blocks fit only the rectangle they were saved
 * with, so opening and closing must use the same bounds.
 */
#include "screen/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "state/color_scheme.h"
#include "state/program_end.h"
#include "platform/dos_console.h"
#include "screen/text_screen.h"

namespace zepra {
namespace {

// Counted from the buffer itself: 2000 cells at 80 columns give 25 rows. Zero columns give 0 rows,
// which avoids the division and makes OnScreen refuse every cell.
int Rows() { return textScreen.Columns > 0 ? static_cast<int>(textScreen.cells.size()) / textScreen.Columns : 0; }

struct Rect {
  int left, top, right, bottom;
  // Both edges belong to the rectangle, so 10 to 20 is 11 columns. An inverted rectangle can turn
  // into a huge size in the cast, hence Valid before use.
  std::size_t Width() const { return static_cast<std::size_t>(right - left + 1); }
  std::size_t Height() const { return static_cast<std::size_t>(bottom - top + 1); }
  bool Valid() const { return right >= left && bottom >= top; }
};

// The shadow takes two columns on the right and one row below. Saving and restoring both widen
// here, so their blocks line up: 10,5 to 40,12 becomes 10,5 to 42,13, which is 33 x 9 = 297 cells.
Rect Widened(int left, int top, int right, int bottom) {
  if (HasShadow(right, bottom)) return {left, top, right + 2, bottom + 1};
  return {left, top, right, bottom};
}

bool OnScreen(int column, int row) { return column >= 1 && column <= textScreen.Columns && row >= 1 && row <= Rows(); }

// Cells of the rectangle that lie off the screen are neither read nor
// written: they stay zero in the saved block.
void CopyOut(const Rect& r, std::uint16_t* buffer) {
  // k also counts cells off the screen, so a cell's place in the buffer depends on the rectangle
  // alone and CopyIn finds it again.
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
  // A rectangle wholly above or below the screen leaves top past bottom, and a negative row count
  // would turn huge in the cast.
  if (top <= bottom) {
    RefreshCells(textScreen.Index(1, top),
                 static_cast<std::size_t>(bottom - top + 1) * static_cast<std::size_t>(textScreen.Columns));
  }
  SetCursor(0, 0);
}

// The message goes to the terminal's own screen, left by ScreenInit; the
// shutdown sequence then removes the work directory and leaves it visible.
[[noreturn]] void InsufficientMemory() {
  ScreenInit();
  dos::DisplayString("Insufficient memories.\n");
  ShowCursor();
  EndProgram(0);
}

void PaintShadow(int column, int row, int count) {
  PaintSpan(column, row, count, kShadow);
  if (OnScreen(column, row)) RefreshCells(textScreen.Index(column, row), static_cast<std::size_t>(count));
}

unsigned generation = 0;

// The screens and Windows open now, bottom first.
struct Layer {
  // Serves only as an identity for RemoveLayer. ScreenLayer and Window cannot be copied, so the
  // address holds for the object's life.
  const void* owner;
  std::function<void()> repaint;  // a ScreenLayer's; empty for a Window
  // Null for a ScreenLayer, which is how RedrawLayers and TopWindowRect tell the two kinds apart.
  Window* window;
};
std::vector<Layer>& Layers() {
  static std::vector<Layer> layers;
  return layers;
}

// Searches from the top, where strict nesting puts the layer being closed. An unknown owner
// changes nothing.
void RemoveLayer(const void* owner) {
  auto& layers = Layers();
  for (auto it = layers.end(); it != layers.begin();) {
    --it;
    if (it->owner == owner) {
      layers.erase(it);
      return;
    }
  }
}

}  // namespace

// Both redraws: with the display's new size or at the same size.
void RedrawLayers(bool takeSize);

// The shadow must fit whole: with 80 columns the last right edge that gets one is 78, whose shadow
// ends in column 80.
bool HasShadow(int right, int bottom) { return bottom < textScreen.LastRow && right < textScreen.Columns - 1; }

SavedArea SaveArea(int left, int top, int right, int bottom) {
  const Rect r = Widened(left, top, right, bottom);
  if (!r.Valid()) return {};
  SavedArea saved;
  saved.generation = generation;
  try {
    saved.assign(r.Width() * r.Height(), 0);
  } catch (const std::bad_alloc&) {
    // Does not return, so the block has its full size when CopyOut writes to it.
    InsufficientMemory();
  }
  CopyOut(r, saved.data());
  return saved;
}

void RestoreArea(int left, int top, int right, int bottom, SavedArea&& saved) {
  const Rect r = Widened(left, top, right, bottom);
  // Taken over at once, so the caller's block is used up on every path, including the two that
  // copy nothing.
  SavedArea area = std::move(saved);
  if (area.generation != generation) {
    // Saved at another size: the layers are drawn again instead.
    RedrawScreenLayers();
    return;
  }
  if (!r.Valid() || area.size() < r.Width() * r.Height()) return;  // not this rectangle's block
  CopyIn(r, area.data());
}

SavedArea OpenWindow(int left, int top, int right, int bottom) {
  // Must come before any painting, or the block would hold the frame instead of what it covers.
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
    // Starts two columns in and is as wide as the window: for 10 to 20 it covers 12 to 22, ending
    // under the side shadow.
    PaintSpan(left + 2, bottom + 1, right - left + 1, kShadow);
    if (OnScreen(1, bottom + 1)) RefreshCells(textScreen.Index(1, bottom + 1), static_cast<std::size_t>(textScreen.Columns));
  }
  return saved;
}

// Entries for cells off the screen keep what the caller left in the buffer, since nothing is
// cleared here.
void SaveAreaInto(int left, int top, int right, int bottom, std::uint16_t* buffer) {
  const Rect r{left, top, right, bottom};
  if (r.Valid()) CopyOut(r, buffer);
}

// A plain buffer carries no generation, so the caller must restore at the screen size it saved at.
void RestoreAreaFrom(int left, int top, int right, int bottom, const std::uint16_t* buffer) {
  const Rect r{left, top, right, bottom};
  if (r.Valid()) CopyIn(r, buffer);
}

namespace {
// One axis: shifted back inside 1..limit, then cut to it.
void FitSpan(int& low, int& high, int limit) {
  if (high < low) high = low;
  if (high > limit) low -= high - limit, high = limit;
  if (low < 1) high += 1 - low, low = 1;
  // Cuts what shifting could not fit. With limit 80, 70..90 has already become 60..80, while
  // 1..100 went to -19..80, then 1..100, and ends here as 1..80.
  high = std::min(high, limit);
}
}  // namespace

WindowRect FitOnScreen(WindowRect r) {
  FitSpan(r.left, r.right, std::max<int>(textScreen.Columns, 1));
  FitSpan(r.top, r.bottom, std::max<int>(textScreen.LastRow, 1));
  return r;
}

// Only registers the layer; the first drawing is left to the owner.
ScreenLayer::ScreenLayer(std::function<void()> repaint) { Layers().push_back({this, std::move(repaint), nullptr}); }

ScreenLayer::~ScreenLayer() { RemoveLayer(this); }

Window::Window(Placement place, std::function<void()> contents)
    : place_(std::move(place)), contents_(std::move(contents)) {
  rect_ = FitOnScreen(place_());
  saved_ = OpenWindow(rect_.left, rect_.top, rect_.right, rect_.bottom);
  open_ = true;
  // Registered before contents runs, so TopWindowRect already gives this window's rectangle while
  // it draws.
  Layers().push_back({this, {}, this});
  if (contents_) contents_();
}

Window::~Window() { Close(); }

void Window::Close() {
  if (!open_) return;
  open_ = false;
  // Comes before RestoreArea, which may redraw all layers and would otherwise open this window
  // again.
  RemoveLayer(this);
  RestoreArea(rect_.left, rect_.top, rect_.right, rect_.bottom, std::move(saved_));
}

unsigned ScreenGeneration() { return generation; }

// Points into the Window itself, so it is valid only while that Window exists. Null as well when a
// ScreenLayer is on top of older Windows.
const WindowRect* TopWindowRect() {
  const auto& layers = Layers();
  if (layers.empty() || layers.back().window == nullptr) return nullptr;
  return &layers.back().window->Rect();
}

void ResizeScreen() { RedrawLayers(true); }

void RedrawScreenLayers() { RedrawLayers(false); }

void RedrawLayers(bool takeSize) {
  auto& layers = Layers();
  // What every Window above the topmost screen shows: peeled from the top,
  // each putting back what lies under it to show the one below.
  std::size_t firstWindow = 0;
  // Stays 0 when there is no ScreenLayer. With screen, window, screen, window it becomes 3: layer
  // 2 repaints and only layer 3 is opened again.
  for (std::size_t i = layers.size(); i-- > 0;) {
    if (layers[i].window == nullptr) {
      firstWindow = i + 1;
      break;
    }
  }
  std::vector<std::vector<std::uint16_t>> looks(layers.size());
  // Peeling works on a copy, so the live cells stay as they are.
  std::vector<std::uint16_t> scratch = textScreen.cells;
  for (std::size_t i = layers.size(); i-- > firstWindow;) {
    const Window& w = *layers[i].window;
    const WindowRect& r = w.rect_;
    std::vector<std::uint16_t>& look = looks[i];
    // Off-screen cells get a filler, so each look is a full grid that can be indexed by row and
    // column later.
    for (int row = r.top; row <= r.bottom; ++row)
      for (int column = r.left; column <= r.right; ++column)
        look.push_back(OnScreen(column, row) ? scratch[textScreen.Index(column, row)] : 0x0720);
    if (w.saved_.generation != generation) continue;
    const Rect under = Widened(r.left, r.top, r.right, r.bottom);
    if (w.saved_.size() < under.Width() * under.Height()) continue;
    std::size_t k = 0;
    for (int row = under.top; row <= under.bottom; ++row)
      for (int column = under.left; column <= under.right; ++column, ++k)
        if (OnScreen(column, row)) scratch[textScreen.Index(column, row)] = w.saved_[k];
  }

  if (takeSize) {
    TakeScreenSize();
    // Raised before anything is opened below, so new blocks match the new size and older ones no
    // longer do.
    ++generation;
  }
  // The screen itself, then the Windows over it in the order they opened.
  if (firstWindow > 0) {
    // A copy: the repaint may open and close windows of its own.
    std::function<void()> repaint = layers[firstWindow - 1].repaint;
    if (repaint) repaint();
  }
  // Only the Windows that were there before (a repaint opens none that stay).
  for (std::size_t i = firstWindow; i < layers.size() && i < looks.size(); ++i) {
    if (layers[i].window == nullptr) break;
    Window& w = *layers[i].window;
    const WindowRect old = w.rect_;
    w.rect_ = FitOnScreen(w.place_());
    const WindowRect& r = w.rect_;
    // Replaces the old block with the cells just drawn beneath, which is why the Windows are
    // opened bottom first.
    w.saved_ = OpenWindow(r.left, r.top, r.right, r.bottom);
    if (w.contents_) {
      w.contents_();
      continue;
    }
    // Looks are stored at the old width, so that is the row stride even if the window shrank: from
    // 40 to 30 columns, row 2, column 5 is still entry 2 * 40 + 5 = 85.
    const int oldWidth = old.right - old.left + 1;
    const int width = std::min(oldWidth, r.right - r.left + 1);
    const int height = std::min(old.bottom - old.top + 1, r.bottom - r.top + 1);
    for (int dy = 0; dy < height; ++dy)
      for (int dx = 0; dx < width; ++dx)
        if (OnScreen(r.left + dx, r.top + dy))
          textScreen.cells[textScreen.Index(r.left + dx, r.top + dy)] =
              looks[i][static_cast<std::size_t>(dy * oldWidth + dx)];
    for (int row = std::max(r.top, 1); row <= std::min(r.bottom, Rows()); ++row)
      RefreshCells(textScreen.Index(1, row), static_cast<std::size_t>(textScreen.Columns));
  }
}

}  // namespace zepra

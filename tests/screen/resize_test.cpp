// Resizes on the headless console: a screen layer and the Windows over it
// are drawn again at the new size, exactly as a fresh drawing at that size;
// windows stay on small screens; double-byte halves cut by the screen's edge
// show as the placeholder byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_screen.h"
#include "platform/bios/term_glyphs.h"
#include "screen/line_edit.h"
#include "screen/window.h"
#include "state/program_end.h"

#include <cstdio>
#include <cstdlib>

namespace zepra {
namespace {

using testing::HeadlessScreen;

int Col(int column) { return textScreen.ColumnOffset + column; }

// A stand-in for the list: a frame of the 80-column layout and text placed
// from ColumnOffset and LastRow.
void DrawBase() {
  const int last = textScreen.LastRow;
  PaintSpan(Col(1), 1, 1, kTopLeft);
  PaintSpan(Col(2), 1, 78, kHorizontal);
  PaintSpan(Col(80), 1, 1, kTopRight);
  for (int row = 2; row < last; ++row) {
    PaintSpan(Col(1), row, 1, kVertical);
    PutText(Col(2), row, "row " + std::to_string(row) + std::string(70, '.'), colorScheme.normalText, 78);
    PaintSpan(Col(80), row, 1, kVertical);
  }
  PaintSpan(Col(1), last, 1, kBottomLeft);
  PaintSpan(Col(2), last, 78, kHorizontal);
  PaintSpan(Col(80), last, 1, kBottomRight);
}

WindowRect BoxPlace() {
  const int b = (textScreen.LastRow - 7) / 2;
  return {Col(19), b + 1, Col(61), b + 7};
}

void DrawBoxText(const Window& w, const std::string& text) {
  PutText(w.Left() + 3, w.Top(), " title ", colorScheme.windowTitle | colorScheme.windowBackground, 0);
  PutText(w.Left() + 5, w.Top() + 2, text, colorScheme.normalText | colorScheme.windowBackground, 0);
}

// The display after drawing the base (and the box) at that size from a
// fresh start. It selects a console of its own: call it before the test's.
std::vector<std::uint16_t> Fresh(int columns, int rows, bool box, const std::string& text = "question") {
  HeadlessScreen screen(columns, rows);
  DrawBase();
  if (box) {
    Window w(BoxPlace);
    DrawBoxText(w, text);
    return screen.Console().Display();
  }
  return screen.Console().Display();
}

// Polls until the script has run out of entries (resizes are taken there).
void PollThrough(HeadlessScreen& screen) {
  while (screen.Console().PendingEntries() > 0) PollKey();
  PollKey();
}

TEST(Resize, TheScreenAndItsWindowAreDrawnAsAFreshStartAtEachSize) {
  struct Step {
    int columns, rows;
  };
  for (const Step step : {Step{120, 40}, Step{60, 20}, Step{80, 25}, Step{100, 30}}) {
    SCOPED_TRACE(std::to_string(step.columns) + "x" + std::to_string(step.rows));
    const auto want = Fresh(step.columns, step.rows, true);
    const auto wantClosed = Fresh(step.columns, step.rows, false);
    HeadlessScreen screen(80, 25);
    ScreenLayer base(DrawBase);
    DrawBase();
    Window w(BoxPlace);
    DrawBoxText(w, "question");
    screen.Console().PushResize(step.columns, step.rows);
    PollThrough(screen);
    EXPECT_EQ(textScreen.Columns, step.columns);
    EXPECT_EQ(textScreen.LastRow, step.rows - 1);
    EXPECT_EQ(textScreen.ColumnOffset, (step.columns - 80) / 2);
    EXPECT_EQ(w.Rect(), FitOnScreen(BoxPlace())) << "the window moved with the layout";
    EXPECT_TRUE(screen.Console().Display() == want) << "the screen differs from a fresh one";
    // Closing it shows the screen as it is at the new size.
    w.Close();
    EXPECT_TRUE(screen.Console().Display() == wantClosed);
  }
}

TEST(Resize, SeveralResizesInARowAndDrawingAfterThem) {
  const auto want = Fresh(100, 30, true, "answered");
  HeadlessScreen screen(80, 25);
  ScreenLayer base(DrawBase);
  DrawBase();
  Window w(BoxPlace);
  DrawBoxText(w, "question");
  screen.Console().PushResize(120, 40);
  screen.Console().PushResize(40, 12);
  screen.Console().PushResize(100, 30);
  PollThrough(screen);
  // The owner draws where the window is now.
  DrawBoxText(w, "answered");
  EXPECT_TRUE(screen.Console().Display() == want);
}

TEST(Resize, APlainWindowSavedBeforeTheResizeIsNotCopiedBack) {
  const auto want = Fresh(60, 20, false);
  HeadlessScreen screen(80, 25);
  ScreenLayer base(DrawBase);
  DrawBase();
  SavedArea saved = OpenWindow(10, 5, 50, 12);
  screen.Console().PushResize(60, 20);
  PollThrough(screen);
  // Its cells belong to 80x25: closing it draws the layers again instead.
  RestoreArea(10, 5, 50, 12, std::move(saved));
  EXPECT_TRUE(screen.Console().Display() == want);
}

TEST(Resize, TheLineEditorFollowsItsWindow) {
  HeadlessScreen screen(80, 25);
  ScreenLayer base(DrawBase);
  DrawBase();
  Window w([] { return WindowRect{Col(3), textScreen.LastRow - 10, Col(78), textScreen.LastRow - 2}; });
  screen.Type("AB");
  screen.Console().PushResize(120, 40);
  screen.Type("C");
  screen.Key(testing::keys::Enter);
  std::string text;
  EXPECT_EQ(LineEdit(w.Left() + 3, w.Top() + 4, 20, kLineEditAfterText, text, "1"), kLineEditEnter);
  EXPECT_EQ(text, "ABC");
  EXPECT_EQ(w.Top(), 39 - 10);
  EXPECT_TRUE(HeadlessScreen::HasText(w.Left() + 3, w.Top() + 4, "ABC", colorScheme.inputField));
}

TEST(Resize, ErrorBoxWaitingForAKeyComesBackAtTheNewSize) {
  // WaitKey takes a resize too (the message boxes wait with it).
  const auto want = Fresh(120, 40, true);
  HeadlessScreen screen(80, 25);
  ScreenLayer base(DrawBase);
  DrawBase();
  Window w(BoxPlace);
  DrawBoxText(w, "question");
  screen.Console().PushResize(120, 40);
  screen.Key(testing::keys::Enter);
  WaitKey();
  EXPECT_TRUE(screen.Console().Display() == want);
}

TEST(FitOnScreen, WindowsStayBetweenTheTopAndLastRow) {
  struct Case {
    int columns, rows;
    WindowRect in, out;
  };
  const Case cases[] = {
      {80, 25, {19, 9, 61, 15}, {19, 9, 61, 15}},     // fits: unchanged
      {60, 20, {-4, 3, 65, 18}, {1, 3, 60, 18}},      // wider than the screen: cut on the right
      {60, 20, {50, 3, 70, 8}, {40, 3, 60, 8}},       // past the right edge: moved left
      {80, 10, {19, -2, 61, 4}, {19, 1, 61, 7}},      // off the top: moved down
      {80, 10, {3, 5, 78, 13}, {3, 1, 78, 9}},        // below LastRow: moved up
      {80, 6, {21, 1, 61, 19}, {21, 1, 61, 5}},       // taller than the screen: cut at LastRow
  };
  for (const Case& c : cases) {
    HeadlessScreen screen(c.columns, c.rows);
    EXPECT_EQ(FitOnScreen(c.in), c.out) << c.columns << "x" << c.rows << " from " << c.in.left << "," << c.in.top;
  }
}

TEST(FitOnScreen, AWindowOnATinyScreenNeverTouchesTheBottomRow) {
  for (int rows : {3, 5, 8, 12}) {
    HeadlessScreen screen(40, rows);
    Window w(BoxPlace);
    EXPECT_GE(w.Top(), 1);
    EXPECT_LE(w.Bottom(), textScreen.LastRow);
    for (int column = 0; column < 40; ++column)
      EXPECT_EQ(screen.Console().DisplayCell(column, rows - 1), 0x0720) << "bottom row, column " << column + 1;
  }
}

TEST(CutCharacters, AHalfCutOffByTheEdgeIsThePlaceholderByte) {
  // 表 is 95h 5Ch: its second byte alone would read as a backslash, and ｶ
  // (B6h) as the second byte of 83h B6h would read as a katakana.
  const std::string text = "\x95\x5C\x83\xB6" "A";
  {
    HeadlessScreen screen(80, 25);
    PutText(0, 3, text, 0x07, 0);  // one column off the left edge
    EXPECT_EQ(HeadlessScreen::CharAt(1, 3), kCutHalf);
    EXPECT_EQ(HeadlessScreen::Text(2, 3, 3), "\x83\xB6" "A");
    PutText(-2, 4, text, 0x07, 0);  // the first pair gone, the second cut
    EXPECT_EQ(HeadlessScreen::CharAt(1, 4), kCutHalf);
    EXPECT_EQ(HeadlessScreen::CharAt(2, 4), 'A');
    PutText(80, 5, text, 0x07, 0);  // on 80 columns a run goes on into the next row
    EXPECT_EQ(HeadlessScreen::CharAt(80, 5), kCutHalf);
    EXPECT_EQ(HeadlessScreen::CharAt(1, 6), kCutHalf);
    EXPECT_EQ(HeadlessScreen::Text(2, 6, 3), "\x83\xB6" "A");
    PutText(79, 7, text, 0x07, 0);  // a whole pair at the edge stays
    EXPECT_EQ(HeadlessScreen::Text(79, 7, 2), "\x95\x5C");
  }
  {
    HeadlessScreen screen(60, 20);
    PutText(58, 3, text, 0x07, 0);  // below 80 columns the run is cut
    EXPECT_EQ(HeadlessScreen::Text(58, 3, 2), "\x95\x5C");
    EXPECT_EQ(HeadlessScreen::CharAt(60, 3), kCutHalf);
    EXPECT_EQ(HeadlessScreen::CharAt(1, 4), ' ');
  }
}

TEST(Placeholders, BytesThatAreNoCharacterDifferFromTheKatakanaMiddleDot) {
  bios::GlyphTable glyphs;
  const std::string_view katakanaDot = glyphs.Single(0xA5).Text();
  EXPECT_EQ(katakanaDot, "\uFF65");
  for (unsigned byte : {0x7Fu, 0x80u, 0xA0u, 0xFDu, 0xFEu, 0xFFu, 0x81u, 0x9Fu, 0xE0u, 0xFCu, 0x10u}) {
    SCOPED_TRACE(byte);
    const bios::Glyph& g = glyphs.Single(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(g.Text(), "\u00A6") << "the broken bar, one column wide everywhere";
    EXPECT_NE(g.Text(), katakanaDot);
  }
  EXPECT_EQ(glyphs.Single(static_cast<std::uint8_t>(kCutHalf)).Text(), "\u00A6");
}

}  // namespace
}  // namespace zepra

namespace zepra {
namespace {

#if !defined(__SANITIZE_ADDRESS__)
// A window whose cells cannot be saved ends the program through its
// shutdown sequence (the work directory goes), with exit code 0 and the
// message left on the terminal's own screen.
TEST(InsufficientMemory, EndsThroughTheShutdownSequence) {
  EXPECT_EXIT(
      {
        testing::HeadlessScreen screen(80, 25);
        SetProgramEnd([](int code) {
          std::fprintf(stderr, "shutdown with %d, display mode %d\n", code,
                       static_cast<int>(static_cast<bios::HeadlessConsole&>(bios::ActiveConsole()).InDisplayMode()));
          std::_Exit(7);
        });
        OpenWindow(1, 1, 1 << 30, 1 << 30);
      },
      ::testing::ExitedWithCode(7), "shutdown with 0, display mode 0");
}
#endif

}  // namespace
}  // namespace zepra

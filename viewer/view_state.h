// The state of one view and the operations the viewer's parts share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_file.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "screen/window.h"
#include "viewer/row_format.h"
#include "viewer/row_store.h"

namespace zepra {

// TitleAgain: the title line whole, the key bar as it is.
enum class FrameState { NotDrawn, TitleAgain, TabIndicatorOnly, Drawn };
constexpr int kCounterDigits = 5;
enum class AnchorSide { Top, Bottom };
enum class ViewAction { Continue, Reload, End };
enum class Direction { Forward, Backward };

constexpr int kSearchTextMax = 72;
constexpr int kJumpInputWidth = 5;

struct ViewState final : RowSink {
  std::string path;
  ViewMode mode = ViewMode::Text;
  int tabWidth = 8;
  bool endMarks = false;
  // The text's encoding: guessed when the view opens, K turns to the next.
  TextEncoding encoding = TextEncoding::Sjis;
  bool retitle = false;  // the reload draws the title again (its encoding)
  FrameState frame = FrameState::NotDrawn;
  bool resized = false;  // the screen's size changed: load again

  // Load.
  RowStore store;
  RowFormatter formatter;
  dos::File file;
  bool loadComplete = false;
  bool firstScreenShown = false;
  bool totalWritten = false;
  std::size_t bufferPos = 0, bufferLen = 0;  // the next byte of ReadBuffer to process
  int pollCount = 0;                         // processed bytes modulo 256
  std::uint8_t keyShift = 0;                 // shift state of the key that suspended the load
  int lastRowIndex = 0;

  // Position.
  int anchor = 0;
  AnchorSide side = AnchorSide::Top;
  int barRow = 0;  // screen row of the bar, 0 when there is none
  int counterRow = 2;
  std::uint8_t deferredKey = 0;
  std::string counterText;  // what the position counter shows
  int counterDigits = 5;    // the counters' width: wider only for a total past 99999

  // Search and jump.
  std::string searchText;
  std::string searchInput;
  Direction lastDirection = Direction::Forward;
  bool matchValid = false;
  int matchRow = 0;
  int searchStart = 0;
  std::string jumpInput;
  int jumpResult = 0;
  int jumpValue = 0;

  bool StoreFinishedRow(std::string_view bytes) override;

  int Top() const;
  // The stored row on the counter row, 1-based.
  int CounterNumber() const;
};

// Screen geometry.
inline int W() { return textScreen.Columns; }
inline int R() { return textScreen.LastRow; }
inline int E() { return textScreen.Columns - 80; }
// Rows 2 to R - 1 exist: a screen of three rows or fewer has no text area,
// and nothing can move on it.
inline bool HasTextArea() { return R() - 2 >= 1; }

// Painting and the frame.
void PaintRow(ViewState& v, int index, int screenRow);
void RefreshRows(int firstRow, int count);
// The whole row in blanks (PutBlanks), however wide the screen.
void BlankRow(int row);
void DrawFrame(ViewState& v);
void ShowRunningTotal(ViewState& v, int count);
void WriteTotal(ViewState& v);
void WritePositionCounter(ViewState& v, int number, bool onlyWhenChanged);
void DrawFirstScreen(ViewState& v);
void DrawFirstScreenAtEnd(ViewState& v);
void RepaintTextArea(ViewState& v);
void ShowPageFrom(ViewState& v, int next);

// Search and jump.
void LineJump(ViewState& v, bool deferred);
// True when the not-found line was dismissed with a key that is to be
// dispatched as a command (in next).
bool SearchCommand(ViewState& v, std::uint8_t scanCode, bool deferred, KeyCode& next);
bool FindInRow(std::string_view row, std::string_view text);
// The jump prompt's number: leading blanks, a sign, digits; none reads as 0.
int ReadSignedDecimal(std::string_view text);

}  // namespace zepra

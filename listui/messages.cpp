/*
 * Draws the error, wait and critical-error boxes, centred by textScreen.LastRow. The message boxes
 * are Window objects that stay up until a key is pressed and go when the function returns. The
 * wait box returns at once and leaves its cells for later drawing to replace. The critical-error
 * box draws its own frame, keeps the covered cells in a static buffer and runs its own key loop,
 * so that it needs no allocation; it returns the chosen answer to its caller.
 */
#include "listui/messages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/break_handling.h"
#include "state/color_scheme.h"
#include "platform/bios/video_bios.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "screen/window.h"
#include "text/sjis.h"

namespace zepra {

namespace {

// Each 37 bytes.
constexpr std::array<std::string_view, 6> kErrorMessages = {
    // 　　ＬＺＨファイルではありません.　　
    "\x81\x40\x81\x40\x82\x6B\x82\x79\x82\x67\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8"
    "\x82\xDC\x82\xB9\x82\xF1.\x81\x40\x81\x40",
    // 　  ＡＲＣファイルではありません.　　
    "\x81\x40  \x82\x60\x82\x71\x82\x62\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC"
    "\x82\xB9\x82\xF1.\x81\x40\x81\x40",
    // 　　ＺＩＰファイルではありません.　　
    "\x81\x40\x81\x40\x82\x79\x82\x68\x82\x6F\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8"
    "\x82\xDC\x82\xB9\x82\xF1.\x81\x40\x81\x40",
    // 指定したドライブは接続されていません.
    "\x8E\x77\x92\xE8\x82\xB5\x82\xBD\x83\x68\x83\x89\x83\x43\x83\x75\x82\xCD\x90\xDA\x91\xB1\x82\xB3\x82\xEA"
    "\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1.",
    //   ﾃﾞｨﾚｸﾄﾘ･ﾂﾘｰの検索が中断されました.
    "  \xC3\xDE\xA8\xDA\xB8\xC4\xD8\xA5\xC2\xD8\xB0\x82\xCC\x8C\x9F\x8D\xF5\x82\xAA\x92\x86\x92\x66\x82\xB3\x82"
    "\xEA\x82\xDC\x82\xB5\x82\xBD. ",
    //       ファイルが見つかりません.
    "      \x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1.      ",
};

constexpr std::string_view kErrorTitle = " \x83\x47\x83\x89\x81\x5B ";  //  エラー
constexpr std::string_view kPressAnyKey =  // どれかキーを押して下さい...
    "\x82\xC7\x82\xEA\x82\xA9\x83\x4C\x81\x5B\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2...";
constexpr std::string_view kPleaseWait =  // しばらくお待ち下さい..
    "\x82\xB5\x82\xCE\x82\xE7\x82\xAD\x82\xA8\x91\xD2\x82\xBF\x89\xBA\x82\xB3\x82\xA2..";

// By DOS critical-error code; codes above 12 have no message line.
constexpr std::array<std::string_view, 13> kCriticalMessages = {
    " \x8F\x91\x8D\x9E\x82\xDD\x8B\xD6\x8E\x7E\x82\xC9\x82\xC8\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7.",  //  書込み禁止になっています.
    "   \x91\x95\x92\x75\x82\xCC\x8E\x77\x92\xE8\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7.",  //    装置の指定が違います.
    "\x91\x95\x92\x75\x82\xCC\x8F\x80\x94\xF5\x82\xAA\x82\xC5\x82\xAB\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1.",  // 装置の準備ができていません.
    "    \x96\xB3\x8C\xF8\x82\xC8\x83\x52\x83\x7D\x83\x93\x83\x68\x82\xC5\x82\xB7.",  //     無効なコマンドです.
    "     \x83\x66\x81\x5B\x83\x5E\x83\x47\x83\x89\x81\x5B\x82\xC5\x82\xB7.",  //      データエラーです.
    "    \x97\x76\x8B\x81\x8C\x60\x8E\xAE\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7.",  //     要求形式が違います.
    "     \x83\x56\x81\x5B\x83\x4E\x83\x47\x83\x89\x81\x5B\x82\xC5\x82\xB7.",  //      シークエラーです.
    "   \x83\x66\x83\x42\x83\x58\x83\x4E\x82\xAA\x88\xB5\x82\xA6\x82\xDC\x82\xB9\x82\xF1.",  //    ディスクが扱えません.
    "  \x83\x5A\x83\x4E\x83\x5E\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1.",  //   セクタが見つかりません.
    "     \x97\x70\x8E\x86\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1.",  //      用紙がありません.
    "   \x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x82\xAA\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.",  //    書き込みができません.
    "   \x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xAA\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.",  //    読み込みができません.
    "   \x83\x66\x83\x42\x83\x58\x83\x4E\x82\xAA\x88\xB5\x82\xA6\x82\xDC\x82\xB9\x82\xF1.",  //    ディスクが扱えません.
};
constexpr std::string_view kCriticalTitle = " \x83\x47\x83\x89\x81\x5B  ";  //  エラー
constexpr std::string_view kRetryChoice = "R:\x8D\xC4\x8E\x8E\x8D\x73";      // R:再試行
constexpr std::string_view kGiveUpChoice = "A:\x92\x86\x8E\x7E";             // A:中止

int Col(int column) { return textScreen.ColumnOffset + column; }

void Put(int column, int row, std::string_view text, std::uint8_t attribute) {
  if (!text.empty()) PutText(Col(column), row, text, attribute, static_cast<int>(text.size()));
}

void PutIn(const Window& w, int dx, int dy, std::string_view text, std::uint8_t attribute) {
  // Offsets count from the window's actual corner, and a row the window does not hold is skipped
  // instead of being drawn outside it.
  if (!text.empty() && w.Holds(dy)) PutText(w.Left() + dx, w.Top() + dy, text, attribute, static_cast<int>(text.size()));
}

// Adds the background bits by OR, which suits attributes that carry only a foreground: 0x0C on
// background 0x10 becomes 0x1C.
std::uint8_t InWindow(std::uint8_t attribute) {
  return static_cast<std::uint8_t>(attribute | colorScheme.windowBackground);
}

// The cells under the critical-error box: columns 21-61 of eight rows.
constexpr int kCriticalLeft = 21, kCriticalRight = 61, kCriticalRows = 8;
// Room for 41 columns by 8 rows, the box with its shadow. There is one buffer, so a second
// critical-error box opened inside the first would overwrite the saved cells.
std::array<std::uint16_t, (kCriticalRight - kCriticalLeft + 1) * kCriticalRows> criticalSave;

// The frame of a window from left to right, top to bottom, with its shadow
// always drawn; nothing is saved or allocated.
void DrawCriticalWindow(int left, int top, int right, int bottom) {
  // Cells between the two side borders: 37 for columns 21 to 59.
  const int w = right - left - 1;
  PaintSpan(Col(left), top, 1, kTopLeft);
  PaintSpan(Col(left + 1), top, w, kHorizontal);
  PaintSpan(Col(right), top, 1, kTopRight);
  for (int row = top + 1; row < bottom; ++row) {
    PaintSpan(Col(left), row, 1, kVertical);
    PutBlanksOnWindow(Col(left + 1), row, w);
    PaintSpan(Col(right), row, 1, kVertical);
  }
  PaintSpan(Col(left), bottom, 1, kBottomLeft);
  PaintSpan(Col(left + 1), bottom, w, kHorizontal);
  PaintSpan(Col(right), bottom, 1, kBottomRight);
  // The shadow starts one row below the top and two columns in from the left, and reaches two
  // columns right of the frame and one row below it. The area saved by the caller must include
  // these cells.
  for (int row = top + 1; row <= bottom; ++row) {
    PaintSpan(Col(right + 1), row, 2, kShadow);
    RefreshCells(textScreen.Index(Col(right + 1), row), 2);
  }
  PaintSpan(Col(left + 2), bottom + 1, right - left + 1, kShadow);
  RefreshCells(textScreen.Index(Col(left + 2), bottom + 1), static_cast<std::size_t>(right - left + 1));
}

// The keyboard BIOS read (function 00h): waits for a key with the clock
// standing still, and keys typed behind it stay queued for the next read.
KeyCode ReadKeyNoClock() {
  // WaitForInput returning does not prove that a key is there, so KeyWaiting is asked again before
  // ReadKey.
  bios::Console& console = bios::ActiveConsole();
  while (!console.KeyWaiting()) console.WaitForInput(bios::kWaitForever);
  const bios::BiosKey key = console.ReadKey();
  return {key.character, key.scan};
}

}  // namespace

// A number outside the table gives an empty text; the box still appears with its title and prompt,
// and still waits for a key.
void ShowErrorBox(int message) {
  ShowMessageBox(message >= 0 && message < static_cast<int>(kErrorMessages.size())
                     ? kErrorMessages[static_cast<std::size_t>(message)]
                     : std::string_view());
}

void ShowMessageBox(std::string_view text) {
  // Layout columns 20-61, rows b+1 to b+7 with b = (LastRow - 7) / 2.
  Window w(
      [] {
        // With LastRow 24, b is 8 and the box takes rows 9 to 15.
        const int b = (textScreen.LastRow - 7) / 2;
        return WindowRect{Col(20), b + 1, Col(61), b + 7};
      },
      [&] {
        PutIn(w, 3, 0, kErrorTitle, InWindow(colorScheme.windowTitle));
        // At most 37 bytes, the length of the fixed messages; from offset 3 they end in column 59,
        // inside the right border at 61.
        if (!text.empty()) PutIn(w, 3, 2, text.substr(0, 37), InWindow(0x0C));
        PutIn(w, 8, 4, kPressAnyKey, InWindow(colorScheme.normalText));
      });
  // The window must outlive this wait, since its destruction ends the display.
  WaitKey();
}

void ShowMessageBox(std::string_view text, std::string_view name) {
  // A name is outside input: nothing of it may act on the screen.
  std::string shown;
  // Copies at most 36 bytes, taking a valid double-byte pair whole.
  for (std::size_t i = 0; i < name.size() && shown.size() < 36;) {
    const auto b = static_cast<unsigned char>(name[i]);
    const bool pair = IsSjisLead(b) && i + 1 < name.size() && IsSjisTrail(static_cast<unsigned char>(name[i + 1]));
    if (pair) {
      // With 35 bytes already copied a pair no longer fits, so the name ends there and is not cut
      // through a character.
      if (shown.size() + 2 > 36) break;
      shown.append(name.substr(i, 2));
      i += 2;
      continue;
    }
    // Control bytes, DEL and a lead byte without a valid trail byte become "?"; an escape byte
    // 0x1B in a name, for example, is shown as a question mark.
    shown += b < 0x20 || b == 0x7F || IsSjisLead(b) ? '?' : static_cast<char>(b);
    ++i;
  }
  Window w(
      [] {
        // One row taller than the box without a name: with LastRow 24 it takes rows 9 to 16.
        const int b = (textScreen.LastRow - 8) / 2;
        return WindowRect{Col(20), b + 1, Col(61), b + 8};
      },
      [&] {
        PutIn(w, 3, 0, kErrorTitle, InWindow(colorScheme.windowTitle));
        if (!text.empty()) PutIn(w, 3, 2, text.substr(0, 37), InWindow(0x0C));
        PutIn(w, 3, 3, shown, InWindow(colorScheme.normalText));
        PutIn(w, 8, 5, kPressAnyKey, InWindow(colorScheme.normalText));
      });
  WaitKey();
}

void ShowWaitBox() {
  const int b = (textScreen.LastRow - 3) / 2;
  // Drawn as a window would be, but nothing under it is kept.
  const WindowRect r = FitOnScreen({Col(28), b + 1, Col(53), b + 3});
  // The rectangle returned by FitOnScreen is used for both the frame and the text, so the two stay
  // together if the box had to be moved.
  OpenWindow(r.left, r.top, r.right, r.bottom);
  PutText(r.left + 2, r.top + 1, kPleaseWait, InWindow(colorScheme.normalText), static_cast<int>(kPleaseWait.size()));
  // The work that follows may not look at the keyboard for a while.
  bios::ActiveConsole().Flush();
}

int CriticalErrorHandler(int code, int drive) {
  // With LastRow 24, b is 8 and the saved rows are 9 to 16. With LastRow 5 the division gives -1,
  // which is raised to 0.
  const int b = std::max((textScreen.LastRow - 8) / 2, 0);  // never off the top
  const bool backgroundWasZero = colorScheme.windowBackground == 0;
  // Set before the first InWindow call, so that frame and text get the same background; the zero
  // is put back after the box is gone.
  if (backgroundWasZero) colorScheme.windowBackground = 0x10;

  SaveAreaInto(Col(kCriticalLeft), b + 1, Col(kCriticalRight), b + kCriticalRows, criticalSave.data());
  // The frame ends two columns and one row short of the saved area, which leaves the shadow inside
  // it.
  DrawCriticalWindow(21, b + 1, 59, b + 7);
  const std::uint8_t text = InWindow(colorScheme.normalText);
  Put(24, b + 1, kCriticalTitle, InWindow(colorScheme.windowTitle));
  // Drive 0 is A, drive 1 is B.
  const char driveText[2] = {static_cast<char>('A' + drive), '\0'};
  Put(33, b + 1, "< ", text);
  Put(35, b + 1, std::string_view(driveText, 1), text);
  Put(36, b + 1, ": > ", text);
  // Any other code leaves the message line blank, but the choices are still offered.
  if (code >= 0 && code < static_cast<int>(kCriticalMessages.size())) {
    Put(28, b + 3, kCriticalMessages[static_cast<std::size_t>(code)], InWindow(0x0C));
  }

  // Retry is highlighted at first, so Enter alone retries.
  bool retry = true;
  auto drawChoices = [&] {
    Put(31, b + 5, kRetryChoice, retry ? colorScheme.selection : text);
    Put(44, b + 5, kGiveUpChoice, retry ? text : colorScheme.selection);
  };
  drawChoices();
  int answer = kCriticalRetry;
  for (;;) {
    // The loop ends only with an answer: R retries, A and Esc give kCriticalIgnore, X gives
    // kCriticalAbort, and Enter takes the highlighted choice. Other keys are read and dropped.
    const KeyCode key = ReadKeyNoClock();
    const bool ctrl = (GetShiftState() & kCtrlBit) != 0;
    if (key.scan == scan::R) {
      answer = kCriticalRetry;
      break;
    }
    if (key.scan == scan::A || key.scan == scan::Esc) {
      answer = kCriticalIgnore;
      break;
    }
    // This key works although the box does not list it.
    if (key.scan == scan::X) {
      answer = kCriticalAbort;
      break;
    }
    if (key.scan == scan::Enter) {
      answer = retry ? kCriticalRetry : kCriticalIgnore;
      break;
    }
    // With two choices, left and right both simply swap the highlight; Ctrl+S and Ctrl+D act like
    // the arrows.
    if (key.scan == scan::Right || key.scan == scan::Left || (ctrl && (key.scan == scan::D || key.scan == scan::S))) {
      retry = !retry;
      drawChoices();
    }
  }

  // Must name the same rectangle as SaveAreaInto, because the buffer holds bare cells without
  // their position.
  RestoreAreaFrom(Col(kCriticalLeft), b + 1, Col(kCriticalRight), b + kCriticalRows, criticalSave.data());
  if (backgroundWasZero) colorScheme.windowBackground = 0;
  // Only abort also shows the cursor, unhooks the break vector and sets the screen up again; after
  // the other answers the program goes on with its screen as it was.
  if (answer == kCriticalAbort) {
    ShowCursor();
    UnhookBreakVector();
    ScreenInit();
  }
  return answer;
}

}  // namespace zepra

/*
 * Asks two questions in modal windows, each with a key loop that runs until a key settles the
 * answer. The current choice lives in local variables that the window's draw lambda reads by
 * reference, so a redraw shows the present state and not the first one. Keys come through NextKey,
 * which pairs each with the Ctrl state, and text goes through PutIn at offsets from the window's
 * corner. The sort loop can step back from direction to field, and writes the caller's mode only
 * when a choice is confirmed.
 */
#include "listui/dialogs.h"

#include <array>
#include <functional>
#include <string>

#include "state/color_scheme.h"
#include "state/program_state.h"
#include "screen/keyboard.h"
#include "text/sjis.h"
#include "screen/text_screen.h"
#include "screen/window.h"

namespace zepra {

namespace {

constexpr std::string_view kYesChoice = "Y:\x82\xCD\x82\xA2";          // Y:はい
constexpr std::string_view kNoChoice = "N:\x82\xA2\x82\xA2\x82\xA6";   // N:いいえ

constexpr std::string_view kSortTitle =  //  ファイル名のソート
    " \x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x82\xCC\x83\x5C\x81\x5B\x83\x67 ";
constexpr std::string_view kSortCancel = "Esc:\x92\x86\x92\x66";  // Esc:中断

struct SortField {
  std::uint8_t scan;
  int column;
  std::string_view text;
};
// The index is the field number from which SortDialog computes the mode, index + 1 ascending and
// index + 6 descending, so the order of the rows must not change. X must stay last, at kFieldNone.
constexpr std::array<SortField, 5> kSortFields = {{
    {scan::N, 20, "N:\x96\xBC\x91\x4F"},            // N:名前
    {scan::E, 28, "E:\x8A\x67\x92\xA3\x8E\x71"},    // E:拡張子
    {scan::S, 38, "S:\x83\x54\x83\x43\x83\x59"},    // S:サイズ
    {scan::D, 48, "D:\x93\xFA\x95\x74"},            // D:日付
    {scan::X, 56, "X:\x82\xC8\x82\xB5"},            // X:なし
}};
constexpr int kFieldNone = 4;  // X
constexpr std::string_view kAscending = "U:\x8F\xB8\x8F\x87";   // U:昇順
constexpr std::string_view kDescending = "D:\x8D\x7E\x8F\x87";  // D:降順

int Col(int column) { return textScreen.ColumnOffset + column; }

std::uint8_t InWindow(std::uint8_t attribute) {
  return static_cast<std::uint8_t>(attribute | colorScheme.windowBackground);
}

// Text at (dx, dy) from the window's top-left corner.
void PutIn(const Window& w, int dx, int dy, std::string_view text, std::uint8_t attribute) {
  if (!text.empty() && w.Holds(dy)) PutText(w.Left() + dx, w.Top() + dy, text, attribute, static_cast<int>(text.size()));
}

// In code page 932 bytes equal screen columns, as a double-byte character fills two cells:
// kYesChoice is 2 + 4 = 6 of each.
int Width(std::string_view text) { return static_cast<int>(text.size()); }

struct Key {
  std::uint8_t scan;
  bool ctrl;
};

Key NextKey() {
  for (;;) {
    const KeyCode key = PollKey();
    // Ctrl is sampled after the key arrives, so it tells the state at that moment.
    if (key.Any()) return {key.scan, (GetShiftState() & kCtrlBit) != 0};
  }
}

// Plain D and S do not count as arrows; they stay free as letters in SortDialog.
bool IsRight(Key k) { return k.scan == scan::Right || (k.ctrl && k.scan == scan::D); }
bool IsLeft(Key k) { return k.scan == scan::Left || (k.ctrl && k.scan == scan::S); }

}  // namespace

std::uint8_t ConfirmBox(std::string_view title, std::string_view text) {
  std::string shownTitle(title);
  if (startupOptions.nameCase == "2") StrLowerSjis(shownTitle);
  bool yes = true;
  // Layout columns 19-61, rows b+1 to b+7 with b = (LastRow - 7) / 2.
  Window w(
      [] {
        // With LastRow 25, b is 9 and the window covers rows 10 to 16.
        const int b = (textScreen.LastRow - 7) / 2;
        return WindowRect{Col(19), b + 1, Col(61), b + 7};
      },
      [&] {
        PutIn(w, 3, 0, shownTitle, InWindow(colorScheme.windowTitle));
        PutIn(w, 5, 2, text, InWindow(colorScheme.normalText));
        PutIn(w, 12, 4, kYesChoice, yes ? colorScheme.selection : InWindow(colorScheme.normalText));
        PutIn(w, 23, 4, kNoChoice, yes ? InWindow(colorScheme.normalText) : colorScheme.selection);
      });

  // Choosing the option already highlighted toggles the same span twice, which leaves it lit.
  // While the window does not hold the row only yes changes, and the draw lambda shows it later.
  auto highlight = [&](bool toYes) {
    if (!w.Holds(4)) {
      yes = toYes;
      return;
    }
    // Off at the old choice, on at the new one.
    PaintSpan(w.Left() + (yes ? 12 : 23), w.Top() + 4, Width(yes ? kYesChoice : kNoChoice), kWindowBarToggle);
    yes = toYes;
    PaintSpan(w.Left() + (yes ? 12 : 23), w.Top() + 4, Width(yes ? kYesChoice : kNoChoice), kWindowBarToggle);
  };
  std::uint8_t answer = kAnswerYes;
  for (;;) {
    const Key k = NextKey();
    if (k.scan == scan::Y || k.scan == scan::N) {
      highlight(k.scan == scan::Y);
      answer = k.scan == scan::Y ? kAnswerYes : kAnswerNo;
      break;
    }
    if (IsRight(k) || IsLeft(k)) {
      highlight(!yes);
    } else if (k.scan == scan::Enter) {
      answer = yes ? kAnswerYes : kAnswerNo;
      break;
    } else if (k.scan == scan::Esc) {
      answer = kAnswerNo;
      break;
    }
  }
  return answer;
}

int SortDialog(SortMode& mode) {
  constexpr int kFieldRow = 2, kDirectionRow = 4;
  int field = 0;
  bool descending = false;
  bool directionShown = false;  // the second step: the direction is asked
  // Layout column c of the window's rows is w.Left() + c - 17.
  std::function<int(int)> at;
  std::function<void()> drawFields, drawDirections;
  // Layout columns 17-64, rows b+1 to b+9 with b = (LastRow - 9) / 2.
  Window w(
      [] {
        const int b = (textScreen.LastRow - 9) / 2;
        return WindowRect{Col(17), b + 1, Col(64), b + 9};
      },
      [&] {
        PutIn(w, 3, 0, kSortTitle, InWindow(colorScheme.windowTitle));
        PutIn(w, 20, 6, kSortCancel, InWindow(colorScheme.normalText));
        // Both functions are still empty while w is being constructed, and calling an empty
        // std::function throws, hence the tests.
        if (drawFields) drawFields();
        if (drawDirections && directionShown) drawDirections();
      });
  at = [&](int column) { return w.Left() + column - 17; };
  drawFields = [&] {
    // Repainting all five texts first removes the old bar, so the toggle below starts from plain
    // cells.
    for (const SortField& f : kSortFields) PutIn(w, f.column - 17, kFieldRow, f.text, InWindow(colorScheme.normalText));
    const SortField& chosen = kSortFields[static_cast<std::size_t>(field)];
    if (w.Holds(kFieldRow)) PaintSpan(at(chosen.column), w.Top() + kFieldRow, Width(chosen.text), kWindowBarToggle);
  };
  drawDirections = [&] {
    PutIn(w, 3, kDirectionRow, kAscending,
          directionShown && !descending ? colorScheme.selection : InWindow(colorScheme.normalText));
    PutIn(w, 11, kDirectionRow, kDescending,
          directionShown && descending ? colorScheme.selection : InWindow(colorScheme.normalText));
  };
  drawFields();

  int result = 0;
  for (;;) {
    // The field.
    directionShown = false;
    // Columns 20 to 33 span both direction texts, offsets 3 to 16, so stepping back with Up leaves
    // nothing of them.
    if (w.Holds(kDirectionRow)) PutBlanksOnWindow(at(20), w.Top() + kDirectionRow, 14);
    Key k{};
    for (;;) {
      k = NextKey();
      int letter = -1;
      for (std::size_t i = 0; i < kSortFields.size(); ++i) {
        if (kSortFields[i].scan == k.scan) letter = static_cast<int>(i);
      }
      // Ctrl+S and Ctrl+D move; Ctrl with N, E or X confirms the field shown.
      if (IsRight(k)) {
        field = (field + 1) % 5;
        drawFields();
        continue;
      }
      if (IsLeft(k)) {
        // Adding 4 modulo 5 is one step back without a negative value: 0 goes to 4.
        field = (field + 4) % 5;
        drawFields();
        continue;
      }
      if (letter >= 0 && !k.ctrl) {
        field = letter;
        drawFields();
      }
      if (letter >= 0 || k.scan == scan::Enter || k.scan == scan::Esc || k.scan == scan::Down) break;
    }
    if (k.scan == scan::Esc) break;
    if (field == kFieldNone) {
      mode = kSortNone;
      result = 1;
      break;
    }

    // The direction.
    directionShown = true;
    drawDirections();
    for (;;) {
      k = NextKey();
      if (IsRight(k) || IsLeft(k)) {
        descending = !descending;
        drawDirections();
        continue;
      }
      if (!k.ctrl && (k.scan == scan::U || k.scan == scan::D)) {
        descending = k.scan == scan::D;
        drawDirections();
      }
      // Ctrl+U ends this step too, but keeps the direction shown; Ctrl+D does not get here, as
      // IsRight took it above.
      if (k.scan == scan::Enter || k.scan == scan::Esc || k.scan == scan::U || k.scan == scan::D ||
          k.scan == scan::Up) {
        break;
      }
    }
    // Up returns to the field step with field and descending kept as they were.
    if (k.scan == scan::Up) {
      directionShown = false;
      drawDirections();
      continue;
    }
    if (k.scan != scan::Esc) {
      // Size is index 2, so 3 ascending and 8 descending. X left the loop earlier, so field is at
      // most 3 and the result at most 9.
      mode = static_cast<SortMode>(field + (descending ? 6 : 1));
      result = 1;
    }
    break;
  }
  return result;
}

}  // namespace zepra

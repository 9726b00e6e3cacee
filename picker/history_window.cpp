/*
 * Draws the path history in a window and runs the key loop that picks one entry. The position is
 * held as page, counted from 1, and bar, counted from 0 within the page; the entry index is worked
 * out from both, when a page is drawn and when Enter is pressed. The drawing lambdas take them by
 * reference, so a drawing shows the page and bar of that moment.
 */
#include "picker/history_window.h"

#include <algorithm>

#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "screen/window.h"
#include "state/color_scheme.h"
#include "state/program_state.h"
#include "text/sjis.h"

namespace zepra {
namespace {

constexpr int kPageRows = 15;
constexpr int kRowCells = 60;

constexpr std::string_view kPrevPageText = ":\x91\x4F\x95\xC5   ";  // :前頁 + 3 blanks
constexpr std::string_view kNextPageText = ":\x8E\x9F\x95\xC5 ";    // :次頁 + 1 blank

std::uint8_t InWindow(std::uint8_t attribute) {
  return static_cast<std::uint8_t>(attribute | colorScheme.windowBackground);
}

void Put(int column, int row, std::string_view text, std::uint8_t attribute) {
  if (!text.empty()) PutText(column, row, text, attribute, static_cast<int>(text.size()));
}

// At most 60 cells, never half a double-byte character.
std::string_view FitRow(std::string_view text) {
  // A lead byte with nothing after it counts as one cell. With 59 cells filled, a double-byte
  // character would reach 61, so the text ends at 59.
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t width = IsSjisLead(static_cast<unsigned char>(text[end])) && end + 1 < text.size() ? 2 : 1;
    if (end + width > static_cast<std::size_t>(kRowCells)) break;
    end += width;
  }
  return text.substr(0, end);
}

}  // namespace

std::optional<std::string> HistoryWindow(std::string_view title, std::array<std::string, kHistoryEntries>& entries,
                                         int count) {
  count = std::clamp(count, 0, kHistoryEntries);
  const int rows = count + 1;  // the entries and the empty row
  // Rounded up: 14 entries make 15 rows on one page; 15 entries make 16 rows, and the second page
  // then holds the empty row alone.
  const int pages = (rows + kPageRows - 1) / kPageRows;
  int page = pages;
  // Rows of a page, 1..15.
  auto rowsOn = [&](int p) { return std::min(kPageRows, rows - (p - 1) * kPageRows); };
  int bar = rowsOn(page) - 1;  // row of the page, from 0

  // Columns 12-77 and rows T0+1 to T0+19 with T0 = (LastRow - 19) / 2; the
  // entries from row T0+3, column 15.
  auto put = [](const Window& w, int dx, int dy, std::string_view text, std::uint8_t attribute) {
    if (w.Holds(dy)) Put(w.Left() + dx, w.Top() + dy, text, attribute);
  };
  // The first call on a row sets the bar and the next one takes it off, so a move toggles the old
  // row, then the new one.
  auto toggleBar = [](const Window& w, int row) {
    if (w.Holds(row + 2)) PaintSpan(w.Left() + 3, w.Top() + 2 + row, kRowCells, kWindowBarToggle);
  };
  // Blanks the whole text area first, which also wipes the bar; the caller has to toggle it on
  // again afterwards.
  auto showPage = [&](const Window& w) {
    for (int dy = 1; dy <= 17; ++dy) {
      if (w.Holds(dy)) PutBlanksOnWindow(w.Left() + 3, w.Top() + dy, kRowCells);
    }
    for (int i = 0; i < rowsOn(page); ++i) {
      const int index = (page - 1) * kPageRows + i;
      if (index >= count) break;
      std::string& entry = entries[static_cast<std::size_t>(index)];
      if (startupOptions.nameCase == "2") {
        StrLowerSjis(entry);
      } else {
        StrUpperSjis(entry);
      }
      put(w, 3, 2 + i, FitRow(entry), InWindow(colorScheme.normalText));
    }
  };
  Window w(
      [] {
        const int t0 = (textScreen.LastRow - 19) / 2;
        const int x0 = textScreen.ColumnOffset;
        return WindowRect{x0 + 12, t0 + 1, x0 + 77, t0 + 19};
      },
      [&] {
        put(w, 3, 0, title, InWindow(colorScheme.windowTitle));
        // On the bottom border, where the window ends (a small screen cuts it).
        const int bottom = w.Bottom();
        Put(w.Left() + 41, bottom, " ", InWindow(colorScheme.normalText));
        Put(w.Left() + 42, bottom, "PgUp", colorScheme.keyLabel);
        Put(w.Left() + 46, bottom, kPrevPageText, InWindow(colorScheme.normalText));
        Put(w.Left() + 54, bottom, "PgDn", colorScheme.keyLabel);
        Put(w.Left() + 58, bottom, kNextPageText, InWindow(colorScheme.normalText));
        put(w, 59, 0, " " + std::to_string(page) + "/" + std::to_string(pages) + " ",
            InWindow(colorScheme.normalText));
        showPage(w);
        toggleBar(w, bar);
      });

  std::optional<std::string> chosen;
  for (;;) {
    const KeyCode key = PollKey();
    if (!key.Any()) continue;
    const bool ctrl = (GetShiftState() & kCtrlBit) != 0;
    const std::uint8_t sc = key.scan;
    const int lastRow = rowsOn(page) - 1;
    if (sc == scan::Right || sc == scan::PgDn || (ctrl && sc == scan::C)) {
      if (page < pages) {
        ++page;
        showPage(w);
        // The last page may be shorter: with 16 rows, bar 9 on page 1 becomes bar 0 on page 2.
        bar = std::min(bar, rowsOn(page) - 1);
        toggleBar(w, bar);
        // Only the page number is rewritten: it stands one cell after the blank that starts the "
        // 1/2 " text at offset 59.
        put(w, 60, 0, std::to_string(page), InWindow(colorScheme.normalText));
      }
    } else if (sc == scan::Left || sc == scan::PgUp || (ctrl && sc == scan::R)) {
      if (page > 1) {
        --page;
        // Every page before the last has 15 rows, so bar stays valid here without a limit.
        showPage(w);
        toggleBar(w, bar);
        put(w, 60, 0, std::to_string(page), InWindow(colorScheme.normalText));
      }
    } else if (sc == scan::Down || (ctrl && sc == scan::X)) {
      toggleBar(w, bar);
      bar = bar >= lastRow ? 0 : bar + 1;
      toggleBar(w, bar);
    } else if (sc == scan::Up || (ctrl && sc == scan::E)) {
      toggleBar(w, bar);
      bar = bar <= 0 ? lastRow : bar - 1;
      toggleBar(w, bar);
    } else if (sc == scan::Enter || (ctrl && sc == scan::M)) {
      const int index = (page - 1) * kPageRows + bar;
      // An index equal to count is the empty row: its empty text is a choice, while Esc leaves
      // chosen without a value.
      chosen = index < count ? entries[static_cast<std::size_t>(index)] : std::string();
      break;
    } else if (sc == scan::Esc) {
      break;
    }
  }
  return chosen;
}

}  // namespace zepra

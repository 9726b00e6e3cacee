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
  const int t0 = (textScreen.LastRow - 19) / 2;
  const int x0 = textScreen.ColumnOffset;
  const int left = x0 + 12, top = t0 + 1, right = x0 + 77, bottom = t0 + 19;
  const int firstRow = t0 + 3;
  SavedArea saved = OpenWindow(left, top, right, bottom);
  Put(x0 + 15, top, title, InWindow(colorScheme.windowTitle));
  Put(x0 + 53, bottom, " ", InWindow(colorScheme.normalText));
  Put(x0 + 54, bottom, "PgUp", colorScheme.keyLabel);
  Put(x0 + 58, bottom, kPrevPageText, InWindow(colorScheme.normalText));
  Put(x0 + 66, bottom, "PgDn", colorScheme.keyLabel);
  Put(x0 + 70, bottom, kNextPageText, InWindow(colorScheme.normalText));

  const int rows = count + 1;  // the entries and the empty row
  const int pages = (rows + kPageRows - 1) / kPageRows;
  int page = pages;
  Put(x0 + 71, top, " " + std::to_string(page) + "/" + std::to_string(pages) + " ", InWindow(colorScheme.normalText));

  // Rows of the page, 1..15.
  auto rowsOn = [&](int p) { return std::min(kPageRows, rows - (p - 1) * kPageRows); };
  auto showPage = [&] {
    for (int row = t0 + 2; row <= t0 + 18; ++row) PutBlanksOnWindow(x0 + 15, row, kRowCells);
    for (int i = 0; i < rowsOn(page); ++i) {
      const int index = (page - 1) * kPageRows + i;
      if (index >= count) break;
      std::string& entry = entries[static_cast<std::size_t>(index)];
      if (startupOptions.nameCase == "2") {
        StrLowerSjis(entry);
      } else {
        StrUpperSjis(entry);
      }
      Put(x0 + 15, firstRow + i, FitRow(entry), InWindow(colorScheme.normalText));
    }
  };
  auto toggleBar = [&](int barRow) { PaintSpan(x0 + 15, barRow, kRowCells, kWindowBarToggle); };

  showPage();
  int bar = firstRow + rowsOn(page) - 1;
  toggleBar(bar);
  std::optional<std::string> chosen;
  for (;;) {
    const KeyCode key = PollKey();
    if (!key.Any()) continue;
    const bool ctrl = (GetShiftState() & kCtrlBit) != 0;
    const std::uint8_t sc = key.scan;
    const int lastRow = firstRow + rowsOn(page) - 1;
    if (sc == scan::Right || sc == scan::PgDn || (ctrl && sc == scan::C)) {
      if (page < pages) {
        ++page;
        showPage();
        bar = std::min(bar, firstRow + rowsOn(page) - 1);
        toggleBar(bar);
        Put(x0 + 72, top, std::to_string(page), InWindow(colorScheme.normalText));
      }
    } else if (sc == scan::Left || sc == scan::PgUp || (ctrl && sc == scan::R)) {
      if (page > 1) {
        --page;
        showPage();
        toggleBar(bar);
        Put(x0 + 72, top, std::to_string(page), InWindow(colorScheme.normalText));
      }
    } else if (sc == scan::Down || (ctrl && sc == scan::X)) {
      toggleBar(bar);
      bar = bar >= lastRow ? firstRow : bar + 1;
      toggleBar(bar);
    } else if (sc == scan::Up || (ctrl && sc == scan::E)) {
      toggleBar(bar);
      bar = bar <= firstRow ? lastRow : bar - 1;
      toggleBar(bar);
    } else if (sc == scan::Enter || (ctrl && sc == scan::M)) {
      const int index = (page - 1) * kPageRows + bar - firstRow;
      chosen = index < count ? entries[static_cast<std::size_t>(index)] : std::string();
      break;
    } else if (sc == scan::Esc) {
      break;
    }
  }
  RestoreArea(left, top, right, bottom, std::move(saved));
  return chosen;
}

}  // namespace zepra

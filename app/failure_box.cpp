/*
 * Cuts message lines into rows of at most 37 bytes and shows them in a vertically centred window
 * until a key is pressed. The window's draw callback reads the rows by reference, so they are
 * declared before the window and outlive it.
 */
#include "app/failure_box.h"

#include <cstdint>

#include "platform/dos_path.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "screen/window.h"
#include "state/color_scheme.h"
#include "text/sjis.h"

namespace zepra {
namespace {

constexpr std::string_view kErrorTitle = " \x83\x47\x83\x89\x81\x5B ";  //  エラー
constexpr std::string_view kPressAnyKey =  // どれかキーを押して下さい...
    "\x82\xC7\x82\xEA\x82\xA9\x83\x4C\x81\x5B\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2...";
// The error box's text width.
constexpr std::size_t kWidth = 37;
// Rows of text the box holds at most; a longer text is cut.
constexpr std::size_t kMostRows = 12;

int Col(int column) { return textScreen.ColumnOffset + column; }

std::uint8_t InWindow(std::uint8_t attribute) {
  return static_cast<std::uint8_t>(attribute | colorScheme.windowBackground);
}

// The line in pieces of at most kWidth bytes, never between the two bytes
// of a character.
void Cut(std::string_view line, std::vector<std::string>& rows) {
  // An empty line still gives one empty row, which keeps its place as a blank.
  do {
    std::size_t n = 0;
    while (n < line.size()) {
      // A lead byte at the end of the line counts as one byte. With 36 bytes taken, a two-byte
      // character would make 38, so the row ends at 36.
      const std::size_t step = IsSjisLead(static_cast<unsigned char>(line[n])) && n + 1 < line.size() ? 2 : 1;
      if (n + step > kWidth) break;
      n += step;
    }
    rows.emplace_back(line.substr(0, n));
    line.remove_prefix(n);
  } while (!line.empty());
}

}  // namespace

void ShowFailureBox(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  for (const std::string& line : lines) Cut(line, rows);
  if (rows.size() > kMostRows) rows.resize(kMostRows);
  const int height = 6 + static_cast<int>(rows.size());
  Window w(
      [height] {
        // With LastRow 25 and two rows, height is 8, top is 9 and the bottom border is on row 16.
        const int top = (textScreen.LastRow - height) / 2 + 1;
        return WindowRect{Col(20), top, Col(61), top + height - 1};
      },
      [&] {
        auto put = [&w](int dx, int dy, std::string_view text, std::uint8_t attribute) {
          if (w.Holds(dy) && !text.empty())
            PutText(w.Left() + dx, w.Top() + dy, text, attribute, static_cast<int>(text.size()));
        };
        put(3, 0, kErrorTitle, InWindow(colorScheme.windowTitle));
        int dy = 2;
        for (const std::string& row : rows) put(3, dy++, row, InWindow(0x0C));
        put(8, dy + 1, kPressAnyKey, InWindow(colorScheme.normalText));
      });
  WaitKey();
}

std::string HostTextForBox(std::string_view text) {
  std::string out = dos::DosNameOf(text);
  for (char& c : out) {
    // Trail bytes in code page 932 start at 0x40 and skip 0x7F, so this test leaves two-byte
    // characters whole.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return out;
}

}  // namespace zepra

#include "screen/text_screen.h"

#include <algorithm>
#include <cstring>

#include "state/color_scheme.h"
#include "platform/dos_probe.h"
#include "platform/bios/video_bios.h"
#include "text/sjis.h"

namespace zepra {

TextScreen textScreen;

namespace {

constexpr std::uint16_t kBlankCell = 0x0720;  // space, light grey on black
constexpr bios::PaletteRegisters kDefaultPalette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                                    0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
constexpr int kHiddenCursorStart = 0x20;

bios::Console& Bios() { return bios::ActiveConsole(); }

int Rows() { return textScreen.Columns > 0 ? static_cast<int>(textScreen.cells.size()) / textScreen.Columns : 0; }

// A run of cells on the screen: where it starts in the buffer, how many cells
// it covers, and how many of the caller's bytes fall before the left edge.
struct Run {
  std::size_t first = 0;
  std::size_t count = 0;
  std::size_t skip = 0;
};

// Layouts assume at least 80 columns and stay on the screen there; a run
// longer than its row continues on the next one. Anything that would land
// outside the buffer (a narrower screen, a caller's slip) is dropped, and
// below 80 columns runs are cut at the right edge instead of wrapping.
Run ClipRun(int column, int row, int length) {
  Run run;
  const int columns = textScreen.Columns;
  if (length <= 0 || row < 1 || row > Rows() || columns <= 0) return run;
  if (column < 1) {
    run.skip = static_cast<std::size_t>(1 - column);
    length -= 1 - column;
    column = 1;
    if (length <= 0) return run;
  }
  if (column > columns) return run;
  if (columns < 80) length = std::min(length, columns - column + 1);
  run.first = textScreen.Index(column, row);
  run.count = std::min(static_cast<std::size_t>(length), textScreen.cells.size() - run.first);
  return run;
}

// Writes the cells; the bytes past the end of text are blanks. A double-byte
// character split by the screen's edge (cut off on the left, or its halves
// on two rows) leaves kCutHalf in place of the half that shows, never the
// half on its own, which would read as some other character.
Run WriteCells(int column, int row, std::string_view text, std::uint8_t attribute, int length) {
  Run run = ClipRun(column, row, length);
  const std::size_t columns = static_cast<std::size_t>(textScreen.Columns);
  std::size_t pairEnd = 0;  // text index after the pair being walked through
  std::size_t walked = 0;
  auto trailOfPair = [&](std::size_t at) {  // is text[at] the second byte of a pair?
    while (walked <= at) {
      if (walked + 1 < text.size() && IsSjisLead(static_cast<unsigned char>(text[walked])) &&
          IsSjisTrail(static_cast<unsigned char>(text[walked + 1]))) {
        pairEnd = walked + 2;
        walked += 2;
      } else {
        ++walked;
      }
    }
    return pairEnd == at + 1;
  };
  for (std::size_t i = 0; i < run.count; ++i) {
    const std::size_t at = run.skip + i;
    unsigned char c = at < text.size() ? static_cast<unsigned char>(text[at]) : ' ';
    if (at < text.size() && c >= 0x40) {
      const std::size_t screenColumn = (run.first + i) % columns;
      const bool trail = trailOfPair(at);
      if (trail && screenColumn == 0) c = kCutHalf;
      if (!trail && screenColumn == columns - 1 && pairEnd == at + 2) c = kCutHalf;
    }
    textScreen.cells[run.first + i] = static_cast<std::uint16_t>(attribute << 8 | c);
  }
  return run;
}

void Refresh(const Run& run) {
  if (run.count > 0) Bios().RefreshShadow(textScreen.cells.data(), run.first, run.count);
}

void SetAttribute(std::size_t index, std::uint8_t attribute) {
  std::uint16_t& cell = textScreen.cells[index];
  cell = static_cast<std::uint16_t>(attribute << 8 | (cell & 0xFF));
}

// Screen facts from the BIOS data area; the buffer follows the size.
void ReadSize() {
  bios::ScreenSize size = Bios().QueryScreenSize();
  textScreen.Columns = static_cast<std::int16_t>(std::max(size.columns, 1));
  const int rows = std::max(size.rows, 1);
  textScreen.LastRow = static_cast<std::int16_t>(rows - 1);
  textScreen.cells.assign(static_cast<std::size_t>(textScreen.Columns) * static_cast<std::size_t>(rows), kBlankCell);
}

void SetUpScreen(const bios::PaletteRegisters& palette) {
  ReadSize();
  Bios().SetPalette(palette);
  ClearScreen();
  textScreen.ColumnOffset = static_cast<std::int16_t>((textScreen.Columns - 80) / 2);
}

}  // namespace

void ReadScreenFacts() {
  ReadSize();
  textScreen.ColumnOffset = 0;
}

void TakeScreenSize() {
  ReadSize();
  ClearScreen();
  textScreen.ColumnOffset = static_cast<std::int16_t>((textScreen.Columns - 80) / 2);
}

void ScreenInit() {
  SetUpScreen(kDefaultPalette);
  Bios().LeaveDisplayMode();
  // A program run next writes on a cleared screen, as under DOS.
  Bios().ClearTerminalScreen();
}

void ScreenInitSchemePalette() {
  bios::PaletteRegisters palette{};
  std::copy(colorScheme.palette.begin(), colorScheme.palette.end(), palette.begin());
  palette[16] = colorScheme.palette[0];
  Bios().EnterDisplayMode();
  SetUpScreen(palette);
}

void ScreenReset() {
  ClearScreen();
  SetDefaultPalette();
}

void ClearScreen() {
  std::fill(textScreen.cells.begin(), textScreen.cells.end(), kBlankCell);
  Bios().ClearDisplay(textScreen.Columns, Rows());
}

void SetDefaultPalette() { Bios().SetPalette(kDefaultPalette); }

int QueryLastRow() { return std::max(Bios().QueryScreenSize().rows, 1) - 1; }

bool HasDisplay() { return bios::ActiveConsole().HasDisplay(); }

int IsJapaneseMode() { return dos::IsShiftJisLeadTable(dos::GetDbcsLeadTable()) ? 0 : 1; }

int DosMajorVersion() {
  const int major = dos::GetDosVersion().major;
  return major < 4 ? 2 : major;
}

void PutText(int column, int row, std::string_view text, std::uint8_t attribute, int length) {
  if (length == 0) length = static_cast<int>(std::min(text.size(), text.find('\0')));
  Refresh(WriteCells(column, row, text, attribute, length));
}

void PutTextNoRefresh(int column, int row, std::string_view text, std::uint8_t attribute, int length) {
  WriteCells(column, row, text, attribute, length);
}

void RefreshCells(std::size_t firstCell, std::size_t count) {
  const std::size_t size = textScreen.cells.size();
  if (firstCell >= size || count == 0) return;
  Bios().RefreshShadow(textScreen.cells.data(), firstCell, std::min(count, size - firstCell));
}

void PutBlanks(int column, int row, int count) {
  PutText(column, row, {}, colorScheme.normalText, std::min(count, 256));
}

void PutBlanksOnWindow(int column, int row, int count) {
  PutText(column, row, {}, colorScheme.normalText | colorScheme.windowBackground, std::min(count, 256));
}

void PutTagMark(int column, int row) { PutText(column + 1, row, "*", colorScheme.tagMark, 1); }

void PaintSpan(int column, int row, int count, int code) {
  const ColorScheme& cs = colorScheme;
  const std::uint8_t inWindow = cs.windowBackground;
  char piece = 0;
  switch (code) {
    case kTopLeft: piece = 0x01; break;
    case kHorizontal: piece = 0x06; break;
    case kTopRight: piece = 0x02; break;
    case kVertical: piece = 0x05; break;
    case kBottomLeft: piece = 0x03; break;
    case kBottomRight: piece = 0x04; break;
    case kLeftTee: piece = 0x19; break;
    case kRightTee: piece = 0x17; break;
    default: break;
  }
  Run run = ClipRun(column, row, count);
  if (run.count == 0) return;
  if (piece != 0) {
    const std::uint16_t cell = static_cast<std::uint16_t>((cs.windowFrame | inWindow) << 8 | piece);
    std::fill_n(textScreen.cells.begin() + static_cast<std::ptrdiff_t>(run.first), run.count, cell);
    Refresh(run);
    return;
  }
  // The span's attribute is that of its first cell, read before any change.
  const std::uint8_t current = static_cast<std::uint8_t>(textScreen.cells[run.first] >> 8);
  std::uint8_t attribute;
  switch (code) {
    case kViewerBar:
      attribute = cs.viewerLine;
      break;
    case kTreeBarToggle:
      attribute = (current == (cs.treeItem | inWindow) || current == (cs.normalText | inWindow))
                      ? cs.selection
                      : static_cast<std::uint8_t>(cs.treeItem | inWindow);
      break;
    case kViewerToggle:
      attribute = (current == cs.viewerText || current == cs.normalText || current == cs.viewerLine)
                      ? cs.selection
                      : cs.viewerText;
      break;
    case kWindowBarToggle:
      attribute = (current == (cs.normalText | inWindow) || current == inWindow)
                      ? cs.selection
                      : static_cast<std::uint8_t>(cs.normalText | inWindow);
      break;
    case kShadow:
      attribute = cs.shadow;
      break;
    default:
      return;  // no such code
  }
  for (std::size_t i = 0; i < run.count; ++i) SetAttribute(run.first + i, attribute);
  if (code != kShadow) Refresh(run);
}

namespace {

struct Rect {
  int left, right, top, bottom;  // 1-based, clipped to the screen
  bool empty;
};

Rect ClipRect(int left, int top, int right, int bottom) {
  Rect r{std::max(left, 1), std::min(right, static_cast<int>(textScreen.Columns)), std::max(top, 1),
         std::min(bottom, Rows()), false};
  r.empty = r.left > r.right || r.top > r.bottom;
  return r;
}

void CopyRowPart(int fromRow, int toRow, const Rect& r) {
  auto from = textScreen.cells.begin() + static_cast<std::ptrdiff_t>(textScreen.Index(r.left, fromRow));
  auto to = textScreen.cells.begin() + static_cast<std::ptrdiff_t>(textScreen.Index(r.left, toRow));
  std::copy_n(from, r.right - r.left + 1, to);
}

void BlankRowPart(int row, const Rect& r) {
  auto at = textScreen.cells.begin() + static_cast<std::ptrdiff_t>(textScreen.Index(r.left, row));
  std::fill_n(at, r.right - r.left + 1, kBlankCell);
}

void ShowScrolled(const Rect& r, bool up) {
  Bios().ScrollShadow(textScreen.cells.data(), textScreen.Columns, r.left - 1, r.top - 1, r.right - 1, r.bottom - 1,
                      up);
}

}  // namespace

void ScrollUp(int left, int top, int right, int bottom) {
  // Rows top..bottom move to top-1..bottom-1; bottom is blanked.
  Rect r = ClipRect(left, top - 1, right, bottom);
  if (r.empty) return;
  for (int row = r.top; row < r.bottom; ++row) CopyRowPart(row + 1, row, r);
  BlankRowPart(r.bottom, r);  // also when what would scroll in lies off the screen
  ShowScrolled(r, true);
}

void ScrollDown(int left, int top, int right, int bottom) {
  // Rows top..bottom move to top+1..bottom+1; top is blanked.
  Rect r = ClipRect(left, top, right, bottom + 1);
  if (r.empty) return;
  for (int row = r.bottom; row > r.top; --row) CopyRowPart(row - 1, row, r);
  BlankRowPart(r.top, r);
  ShowScrolled(r, false);
}

void ShowCursor() { Bios().SetCursorShape(6, 7); }
void HideCursor() { Bios().SetCursorShape(kHiddenCursorStart, 0); }
void SetCursorShape(int startLine, int endLine) { Bios().SetCursorShape(startLine, endLine); }
void SetCursor(int row0, int column0) { Bios().SetCursorPosition(row0, column0); }

}  // namespace zepra

// Stored rows on the screen, the title line with its counters, the key bar.
#include <algorithm>
#include <cstring>
#include <string>

#include "state/break_handling.h"
#include "state/color_scheme.h"
#include "text/sjis.h"
#include "viewer/view_state.h"
#include "viewer/view_texts.h"
#include "viewer/viewer_env.h"

namespace zepra {
namespace {

constexpr char kEofMarker[] = "[EOF]";
constexpr char kEndMarkGlyph = 0x1B;
constexpr int kTitleColumn = 3;
constexpr int kNameColumn = 25;
constexpr int kClockOffset = 50;

const std::string& Blanks(int count) {
  static std::string blanks;
  if (static_cast<int>(blanks.size()) < count) blanks.assign(static_cast<std::size_t>(count), ' ');
  return blanks;
}

// A rule of the frame from column first to column last on row.
void Rule(int first, int last, int row) {
  first = std::max(first, 1);
  last = std::min(last, W());
  if (first <= last) PaintSpan(first, row, last - first + 1, kHorizontal);
}

std::string RightAligned(int number, int width) {
  std::string digits = std::to_string(number);
  if (digits.size() < static_cast<std::size_t>(width)) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
  return digits;
}

// Where the tab indicator and the two counters of the given width go: they
// end at column 78 + e, so wider counters grow to the left.
struct CounterPlace {
  int tab, position, total;
};
CounterPlace PlaceFor(int digits) {
  const int tab = 74 + E() - 2 * digits;
  return {tab, tab + 3, 78 + E() - digits};
}

// The file name without its directory, then "] ", in the case nameCase asks
// for; cut on a character boundary so that it ends before the clock.
std::string TitleName(std::string_view path) {
  std::size_t cut = LastSjisChar(path, '\\');
  if (cut == std::string_view::npos) cut = LastSjisChar(path, ':');
  std::string name(cut == std::string_view::npos ? path : path.substr(cut + 1));
  const int room = ClockColumn - 11 - kNameColumn - 2;
  if (static_cast<int>(name.size()) > room) {
    std::size_t keep = 0;
    while (keep < name.size()) {
      std::size_t step = IsSjisLead(static_cast<unsigned char>(name[keep])) ? 2 : 1;
      if (static_cast<int>(keep + step) > room) break;
      keep += step;
    }
    name.resize(keep);
  }
  name += "] ";
  const std::string& flag = ViewerNameCaseOption();
  if (!flag.empty() && flag[0] == '2')
    StrLowerSjis(name);
  else
    StrUpperSjis(name);
  return name;
}

void WriteTabIndicatorAndCounters(ViewState& v) {
  const std::uint8_t attr = colorScheme.windowTitle;
  const int d = v.counterDigits;
  const CounterPlace place = PlaceFor(d);
  PutText(place.tab, 1, v.tabWidth == 4 ? " 4" : " 8", attr, 2);
  // "     1/    1 " at five digits.
  const std::string counters = " " + RightAligned(1, d) + "/" + RightAligned(1, d) + " ";
  PutText(place.tab + 2, 1, counters, attr, static_cast<int>(counters.size()));
  // The text's encoding in the three cells of the rule between the clock
  // and the tab indicator, where they are free of the clock.
  const std::string_view encoding = EncodingTitle(v.encoding);
  const int first = place.tab - static_cast<int>(encoding.size());
  if (first > ClockColumn + 10) PutText(first, 1, encoding, attr, static_cast<int>(encoding.size()));
}

// The title line: its rules, the title and the name; the clock moves left
// where wide counters need its place.
void DrawTitleLine(ViewState& v) {
  const int e = E();
  ClockColumn = static_cast<std::int16_t>(std::min(textScreen.ColumnOffset + kClockOffset, PlaceFor(v.counterDigits).tab - 12));
  ClockLastSecond = 0xFF;
  ClockRow = 1;
  Rule(1, 2, 1);
  Rule(20, 60 + e, 1);
  Rule(61 + e, 65 + e, 1);
  Rule(79 + e, 80 + e, 1);
  PutText(kTitleColumn, 1, viewer_text::kTitle, colorScheme.windowTitle, 0);
  PutText(kNameColumn, 1, TitleName(v.path), colorScheme.windowTitle, 0);
}

}  // namespace

void BlankRow(int row) {
  // PutBlanks covers at most 256 cells; a wider screen takes it in pieces.
  constexpr int kPiece = 256;
  for (int column = 1; column <= W(); column += kPiece) PutBlanks(column, row, std::min(kPiece, W() - column + 1));
}

void RefreshRows(int firstRow, int count) {
  if (count <= 0) return;
  RefreshCells(textScreen.Index(1, firstRow), static_cast<std::size_t>(W()) * static_cast<std::size_t>(count));
}

void PaintRow(ViewState& v, int index, int screenRow) {
  const char* text = v.store.FetchRow(index);
  const int length = static_cast<int>(std::strlen(text));
  int written;
  if (length == 2 && text[0] == '^' && (text[1] == 'Z' || text[1] == 'z')) {
    // The DOS end-of-file byte alone on the last line.
    written = std::min(W(), 5);
    PutTextNoRefresh(1, screenRow, kEofMarker, static_cast<std::uint8_t>(colorScheme.viewerEof * 16), written);
  } else {
    written = std::min(length, W());
    PutTextNoRefresh(1, screenRow, std::string_view(text, static_cast<std::size_t>(written)), colorScheme.viewerText,
                     written);
    if (length > 0 && length <= W() && text[length - 1] == kEndMark)
      PutTextNoRefresh(length, screenRow, std::string_view(&kEndMarkGlyph, 1), colorScheme.viewerEof, 1);
  }
  if (written < W()) PutTextNoRefresh(written + 1, screenRow, Blanks(W() - written), colorScheme.viewerText, W() - written);
}

void DrawFrame(ViewState& v) {
  if (v.frame == FrameState::Drawn) return;
  if (v.frame == FrameState::NotDrawn) {
    const int e = E();
    const std::uint8_t savedBackground = colorScheme.windowBackground;
    colorScheme.windowBackground = 0;  // the rules in windowFrame alone
    HookBreakVector();
    DrawTitleLine(v);

    const int r = R();
    Rule(1, 16 + e, r);
    PutText(17 + e, r, " ", colorScheme.normalText, 1);
    struct KeyHint {
      int column;
      const char* name;
      const char* caption;
    };
    const KeyHint hints[] = {
        {18, "Esc", viewer_text::kQuit},      {28, "PgUp", viewer_text::kPrevPage},
        {39, "PgDn", viewer_text::kNextPage}, {50, "Home", viewer_text::kFirstPage},
        {61, "End", viewer_text::kLastPage},  {71, "F1", viewer_text::kHelpCaption},
    };
    for (const KeyHint& hint : hints) {
      const int nameLength = static_cast<int>(std::strlen(hint.name));
      PutText(hint.column + e, r, hint.name, colorScheme.keyLabel, 0);
      PutText(hint.column + e + nameLength, r, hint.caption, colorScheme.normalText, 0);
    }
    Rule(79 + e, 80 + e, r);
    colorScheme.windowBackground = savedBackground;
  } else if (v.frame == FrameState::TitleAgain) {
    const std::uint8_t savedBackground = colorScheme.windowBackground;
    colorScheme.windowBackground = 0;
    DrawTitleLine(v);
    colorScheme.windowBackground = savedBackground;
    ClockTick();
  }
  WriteTabIndicatorAndCounters(v);
  v.frame = FrameState::Drawn;
}

void ShowRunningTotal(ViewState& v, int count) {
  const int digits = static_cast<int>(std::to_string(count).size());
  if (digits > v.counterDigits) {
    // The counters widen: the title line is drawn again around them.
    v.counterDigits = digits;
    v.frame = FrameState::TitleAgain;
    DrawFrame(v);
    if (v.firstScreenShown) WritePositionCounter(v, v.CounterNumber(), false);
  }
  PutText(PlaceFor(v.counterDigits).total, 1, RightAligned(count, v.counterDigits), colorScheme.windowTitle,
          v.counterDigits);
}

void WriteTotal(ViewState& v) { ShowRunningTotal(v, v.lastRowIndex + 1); }

void WritePositionCounter(ViewState& v, int number, bool onlyWhenChanged) {
  std::string text = RightAligned(number, v.counterDigits);
  if (onlyWhenChanged && text == v.counterText) return;
  v.counterText = text;
  PutText(PlaceFor(v.counterDigits).position, 1, text, colorScheme.windowTitle, v.counterDigits);
}

void DrawFirstScreen(ViewState& v) {
  const int rows = R() - 2;
  for (int i = 0; i < rows; ++i) PaintRow(v, i, i + 2);
  RefreshRows(2, rows);
  v.firstScreenShown = true;
  WritePositionCounter(v, v.counterRow - 1, false);
  if (v.barRow) PaintSpan(1, v.barRow, W(), kViewerBar);
}

void DrawFirstScreenAtEnd(ViewState& v) {
  const int shown = std::min(v.lastRowIndex + 1, std::max(R() - 2, 0));
  for (int i = 0; i < shown; ++i) PaintRow(v, i, i + 2);
  RefreshRows(2, shown);
  for (int row = 2 + shown; row <= R() - 1; ++row) BlankRow(row);
  v.firstScreenShown = true;
}

// Rows from top on screen rows 2 onwards; rows past the last one blank.
static void PaintPage(ViewState& v, int top) {
  const int rows = R() - 2;
  for (int i = 0; i < rows; ++i) {
    const int index = top + i;
    if (index >= 0 && index <= v.lastRowIndex)
      PaintRow(v, index, i + 2);
    else
      PutTextNoRefresh(1, i + 2, Blanks(W()), colorScheme.viewerText, W());
  }
  RefreshRows(2, rows);
}

void RepaintTextArea(ViewState& v) { PaintPage(v, v.Top()); }

void ShowPageFrom(ViewState& v, int next) {
  const int last = v.lastRowIndex;
  if (next + R() - 2 > last) {
    v.side = AnchorSide::Bottom;
    v.anchor = last;
  } else {
    v.side = AnchorSide::Top;
    v.anchor = next;
  }
  PaintPage(v, v.Top());
}

}  // namespace zepra

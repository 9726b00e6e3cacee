/*
 * Paints the screen that lists an archive's members and keeps its parts up to date. A full repaint
 * goes from the fixed frame and captions, through the key bar and archive chain, to the page of
 * names, and then adds tag marks, cursor bar and counts on top; each stage overwrites cells of the
 * one before, so the order matters. Positions are layout columns 1 to 80, shifted by Col, and
 * terminals with enough room to the right also show the current member's stored path there. The
 * functions share listState, memberTable and loopState, and DrawPage relies on the page start and
 * bottom row being set beforehand. The hooks installed at the end let archive reading and critical
 * errors reach this screen.
 */
#include "listui/list_screen.h"
#include "listui/member_search.h"

#include <algorithm>
#include <cstring>

#include "state/archive_stack.h"
#include "state/break_handling.h"
#include "state/color_scheme.h"
#include "state/program_state.h"
#include "catalog/reader_hooks.h"
#include "listui/list_state.h"
#include "listui/loop_state.h"
#include "listui/messages.h"
#include "platform/critical_error.h"
#include "platform/signals.h"
#include "screen/keyboard.h"
#include "text/sjis.h"
#include "screen/text_screen.h"

namespace zepra {

namespace {

// Header and key bar texts (code page 932).
constexpr std::string_view kTitle =  //  圧縮ﾌｧｲﾙ ﾒﾝﾃﾅﾝｽ ﾌﾟﾛｸﾞﾗﾑ  ZEPRA V2.13
    " \x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9 \xD2\xDD\xC3\xC5\xDD\xBD \xCC\xDF\xDB\xB8\xDE\xD7\xD1  ZEPRA V2.13 ";
// A half-width kana is one byte and one cell, a kanji two bytes and two cells, so the byte length
// of these texts is also their width.
constexpr std::string_view kArchiveCaption = "\x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9 ";        // 圧縮ﾌｧｲﾙ
constexpr std::string_view kArchiverCaption = "\xB1\xB0\xB6\xB2\xCA\xDE  ";              // ｱｰｶｲﾊﾞ
constexpr std::string_view kCountCaption = "\x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9\x90\x94";   // 圧縮ﾌｧｲﾙ数
constexpr std::string_view kFilesUnit = "\xCC\xA7\xB2\xD9";                              // ﾌｧｲﾙ
constexpr std::string_view kTaggedCaption = "\xC0\xB8\xDE\xCC\xA7\xB2\xD9\x90\x94 ";     // ﾀｸﾞﾌｧｲﾙ数
constexpr std::string_view kSizeCaption = "\xCC\xA7\xB2\xD9\xBB\xB2\xBD\xDE ";           // ﾌｧｲﾙｻｲｽﾞ
constexpr std::string_view kBytesUnit = "\xCA\xDE\xB2\xC4";                              // ﾊﾞｲﾄ
constexpr std::string_view kHelpCaption = ":\xCD\xD9\xCC\xDF  ";                         // :ﾍﾙﾌﾟ
constexpr std::string_view kRunCaption = ":\x8E\xC0\x8D\x73  ";                          // :実行
constexpr std::string_view kViewCaption = ":\x95\x5C\x8E\xA6  ";                         // :表示
constexpr std::string_view kEditCaption = ":\x95\xD2\x8F\x57  ";                         // :編集
constexpr std::string_view kDeleteCaption = ":\x8D\xED\x8F\x9C  ";                       // :削除
constexpr std::string_view kSelfExtractCaption = ":\x8E\xA9\x89\xF0  ";                  // :自解
constexpr std::string_view kExtractCaption = ":\x89\xF0\x93\x80 ";                       // :解凍
constexpr std::string_view kPathCaption = "\x88\xB3\x8F\x6B\xCA\xDF\xBD";                // 圧縮ﾊﾟｽ

// The chain fills columns 17 to 50, short of the archiver caption at 53.
constexpr int kChainColumn = 17;
constexpr int kChainWidth = 34;
constexpr int kPeekColumn = 17;
constexpr int kPeekWidth = 63;  // up to column 79, inside the frame

int Col(int column) { return textScreen.ColumnOffset + column; }

void Put(int column, int row, std::string_view text, std::uint8_t attribute) {
  if (!text.empty()) PutText(Col(column), row, text, attribute, static_cast<int>(text.size()));
}

// The list screen's own frame and key bar are drawn outside any window.
class NoWindowBackground {
 public:
  // Zeroes the shared window background for the life of the object; the destructor puts it back
  // however the scope is left.
  NoWindowBackground() : saved_(colorScheme.windowBackground) { colorScheme.windowBackground = 0; }
  ~NoWindowBackground() { colorScheme.windowBackground = saved_; }
  // A copy would write the saved value back a second time, at the end of its own life.
  NoWindowBackground(const NoWindowBackground&) = delete;
  NoWindowBackground& operator=(const NoWindowBackground&) = delete;

 private:
  std::uint8_t saved_;
};

void BlankListArea() {
  // Columns 2 to 79 only, so the frame at 1 and 80 stays.
  for (int row = kListTopRow; row <= textScreen.LastRow - 1; ++row) PutBlanks(Col(2), row, 78);
}

// A decimal text right-aligned to end at lastColumn over the blanks already
// there; a text longer than its field takes the blanks in front of it as far
// as room allows and keeps its last digits beyond that.
void PutRightAligned(int lastColumn, int row, std::string_view digits, std::size_t room, std::uint8_t attribute) {
  // With room 4, "1234567" becomes "4567".
  if (digits.size() > room) digits = digits.substr(digits.size() - room);
  Put(lastColumn - static_cast<int>(digits.size()) + 1, row, digits, attribute);
}

// The columns after the name, as a detail row and the details line show them.
void PutMemberColumns(int row, const MemberEntry& e, std::uint8_t attribute) {
  // Sizes end at columns 26 and 36; longer texts take the blanks before them.
  PutRightAligned(26, row, FieldText(e.originalSize, sizeof e.originalSize), 11, attribute);
  // Ten characters at most fill columns 27 to 36, so the packed size cannot run into the original
  // size, which ends at 26.
  PutRightAligned(36, row, FieldText(e.packedSize, sizeof e.packedSize), 10, attribute);
  Put(39, row, FieldText(e.date, sizeof e.date), attribute);
  Put(51, row, FieldText(e.time, sizeof e.time), attribute);
  // The method and CRC fields are taken at fixed lengths, without a search for a NUL.
  Put(61, row, std::string_view(e.methodHead, sizeof e.methodHead), attribute);
  if (loopState.kind == ArchiveKind::Lzh) {
    Put(67, row, std::string_view(e.methodTail, sizeof e.methodTail), attribute);
    Put(74, row, std::string_view(e.crc, 4), attribute);
  } else {
    Put(65, row, std::string_view(e.methodTail, sizeof e.methodTail), attribute);
    // A ZIP CRC has 32 bits and eight digits, the others four; from 70 and from 74 both end at
    // column 77.
    if (loopState.kind == ArchiveKind::Zip) {
      Put(70, row, std::string_view(e.crc, 8), attribute);
    } else {
      Put(74, row, std::string_view(e.crc, 4), attribute);
    }
  }
}

// The test is against -1 and not for a positive value, since 0 is a possible offset and counts as
// set.
std::uint8_t NameAttribute(const MemberEntry& e) {
  return e.headerOffset != -1 ? colorScheme.directoryName : colorScheme.fileName;
}

// Walks the members of the page as DrawPage lays them out.
template <typename Visit>
void ForEachOnPage(int n, Visit visit) {
  // Goes down each column and then on to the next, with the same steps as DrawPage. If the two
  // walks differed, tag marks would land beside the wrong names.
  int column = kFirstListColumn;
  int row = kListTopRow;
  const int last = std::min(n, listState.pageFirst + PageSize());
  for (int i = listState.pageFirst; i < last; ++i) {
    visit(i, column, row);
    if (++row > listState.listBottomRow) {
      column += kGridColumnStep;
      row = kListTopRow;
    }
  }
}

// The mark takes the two cells left of the name. An untagged row gets blanks there, which also
// wipes a mark just removed. The flag is the character '1', not the number.
void DrawTagMarkAt(int index, int column, int row) {
  if (memberTable.entries[static_cast<std::size_t>(index)].tagged == '1') {
    PutTagMark(Col(column - 2), row);
  } else {
    Put(column - 2, row, "  ", colorScheme.normalText);
  }
}

}  // namespace

// A field that is full and has no NUL gives its whole capacity instead of reading on into the next
// field. The view points into the field itself, so it must not outlive the entry.
std::string_view FieldText(const char* field, std::size_t capacity) {
  const void* end = std::memchr(field, '\0', capacity);
  return std::string_view(field, end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : capacity);
}

// Only "2" gives lower case; any other setting gives upper case. The text is changed in place and
// returned.
std::string& ApplyNameCase(std::string& text) {
  return startupOptions.nameCase == "2" ? StrLowerSjis(text) : StrUpperSjis(text);
}

// The result has 12 bytes whatever the name's length, so drawing it covers a longer name that
// stood there before.
std::string DisplayName(const MemberEntry& entry) {
  std::string padded(FieldText(entry.name, sizeof entry.name));
  padded.resize(13, ' ');
  std::string shown = FormatDisplayName(padded, "1");
  shown.resize(12, ' ');
  return ApplyNameCase(shown);
}

// Keeps the part of each path after its last backslash, or after the colon if it has none:
// "C:\A\X.LZH" and "D:Y.ZIP" give "X.LZH/Y.ZIP". The search goes by character because 0x5C can
// also be the second byte of a double-byte character.
std::string ArchiveChain(const std::vector<std::string>& levelPaths) {
  std::string chain;
  for (const std::string& path : levelPaths) {
    std::size_t cut = LastSjisChar(path, '\\');
    if (cut == std::string::npos) cut = LastSjisChar(path, ':');
    if (!chain.empty()) chain += '/';
    chain += cut == std::string::npos ? path : path.substr(cut + 1);
  }
  return chain;
}

// Draws what does not depend on the archive; the values beside the captions come from
// DrawKeyBarAndChain, DrawPage and DrawTaggedCount.
void DrawListScreen() {
  ScreenInitSchemePalette();
  HideCursor();
  dos::IgnoreBreakSignals(true);
  const int last = textScreen.LastRow;
  {
    NoWindowBackground frame;
    for (int row = 2; row <= last - 1; ++row) PutBlanks(Col(2), row, 78);
    PaintSpan(Col(1), 1, 1, kTopLeft);
    PaintSpan(Col(2), 1, 78, kHorizontal);
    PaintSpan(Col(80), 1, 1, kTopRight);
    for (int row = 2; row <= last - 1; ++row) {
      PaintSpan(Col(1), row, 1, kVertical);
      PaintSpan(Col(80), row, 1, kVertical);
    }
    PaintSpan(Col(1), last, 1, kBottomLeft);
    PaintSpan(Col(2), last, 78, kHorizontal);
    PaintSpan(Col(80), last, 1, kBottomRight);
    if (last > 4) {  // a screen of four rows or fewer has no room for it
      PaintSpan(Col(1), 4, 1, kLeftTee);
      PaintSpan(Col(2), 4, 78, kHorizontal);
      PaintSpan(Col(80), 4, 1, kRightTee);
    }
  }
  // 0xFF is no second of a minute, so it cannot equal the current one.
  ClockLastSecond = 0xFF;
  ClockColumn = static_cast<std::int16_t>(textScreen.ColumnOffset + 67);
  ClockRow = 1;

  Put(4, 1, kTitle, colorScheme.title);
  Put(4, 2, kArchiveCaption, colorScheme.label);
  Put(14, 2, " : ", colorScheme.value);
  Put(53, 2, kArchiverCaption, colorScheme.label);
  Put(61, 2, " : ", colorScheme.value);
  // The captions of row 3 leave gaps for the numbers: 16 to 19 for the member count, 40 to 43 for
  // the tagged count and 63 to 72 for the size.
  Put(4, 3, kCountCaption, colorScheme.label);
  Put(14, 3, " :", colorScheme.value);
  Put(21, 3, kFilesUnit, colorScheme.label);
  Put(29, 3, kTaggedCaption, colorScheme.label);
  Put(38, 3, " :", colorScheme.value);
  Put(45, 3, kFilesUnit, colorScheme.label);
  Put(53, 3, kSizeCaption, colorScheme.label);
  Put(61, 3, " :", colorScheme.value);
  Put(74, 3, kBytesUnit, colorScheme.label);
}

// Needs loopState.kind and archiveStack to be set for the archive shown. It ends by blanking the
// list area, so it must run before DrawPage.
void DrawKeyBarAndChain() {
  const int last = textScreen.LastRow;
  const std::uint8_t key = colorScheme.keyLabel;
  const std::uint8_t text = colorScheme.normalText;
  const bool lzh = loopState.kind == ArchiveKind::Lzh;
  {
    NoWindowBackground bar;
    PaintSpan(Col(1), last, 1, kBottomLeft);
    PaintSpan(Col(2), last, 1, kHorizontal);
    Put(3, last, " ", text);
    Put(4, last, "F1", key);
    Put(6, last, kHelpCaption, text);
    Put(13, last, "F3", key);
    Put(15, last, kRunCaption, text);
    Put(22, last, "F6", key);
    Put(24, last, kViewCaption, text);
    // F9 exists for LZH only. Its entry takes columns 49 to 57 and moves F10 to 58; the border
    // line then fills from 67, or from 58 without F9, up to column 79 either way.
    if (lzh) {
      Put(49, last, "F9", key);
      Put(51, last, kSelfExtractCaption, text);
      Put(58, last, "F10", key);
      Put(61, last, kExtractCaption, text);
      PaintSpan(Col(67), last, 13, kHorizontal);
    } else {
      Put(49, last, "F10", key);
      Put(52, last, kExtractCaption, text);
      PaintSpan(Col(58), last, 22, kHorizontal);
    }
    PaintSpan(Col(80), last, 1, kBottomRight);
  }
  Put(31, last, "F7", key);
  Put(33, last, kEditCaption, text);
  Put(40, last, "F8", key);
  Put(42, last, kDeleteCaption, text);

  // Padded to five characters like the other names, so it fully covers the one drawn before it.
  std::string_view archiver = "LHA  ";
  switch (loopState.kind) {
    case ArchiveKind::ArcXarc: archiver = "PKARC"; break;
    case ArchiveKind::ArcPak: archiver = "PKPAK"; break;
    case ArchiveKind::Zip: archiver = "PKZIP"; break;
    case ArchiveKind::Lzh: break;
  }
  Put(64, 2, archiver, colorScheme.value);

  // Keeps the index inside the level array. Level 2 shows the paths of levels 0, 1 and 2.
  const int level = std::clamp<int>(archiveStack.level, 0, kMaxLevels - 1);
  std::string chain = ArchiveChain({archiveStack.levelPath.begin(), archiveStack.levelPath.begin() + level + 1});
  ApplyNameCase(chain);
  if (chain.size() > kChainWidth) {
    // Its last 34 bytes; a trail byte cut from its lead shows as a blank.
    std::size_t from = chain.size() - kChainWidth;
    // Steps by whole characters, so i can end one past the cut. For 40 bytes the cut is at 6; a
    // double-byte character starting at 5 moves i to 7, and one blank plus 33 bytes make up the
    // 34.
    std::size_t i = 0;
    while (i < from) i += IsSjisLead(static_cast<unsigned char>(chain[i])) ? 2 : 1;
    chain = std::string(i - from, ' ') + chain.substr(i);
  }
  // A shorter chain would otherwise leave the end of the previous one on screen.
  PutBlanks(Col(kChainColumn), 2, kChainWidth);
  Put(kChainColumn, 2, chain, colorScheme.value);

  BlankListArea();
}

// The form used when a read begins: the list area is empty and the wait box stands over it.
// RepaintListScreen calls DrawKeyBarAndChain directly and so shows no box.
void DrawKeyBar() {
  DrawKeyBarAndChain();
  ShowWaitBox();
}

void RepaintListScreen(int n) {
  DrawListScreen();
  DrawKeyBarAndChain();
  if (n < 1 || n > memberTable.count) return;  // nothing read yet
  // Bottom row and page come first, because DrawPage and DrawTagMarks lay out the names from them.
  listState.listBottomRow = static_cast<std::int16_t>(ListBottomRowFor(n));
  PlaceCursorOnItsPage(n);
  DrawPage(n);
  DrawTagMarks(n);
  ToggleCursorBar();
  DrawCurrentWidePath(n);
  DrawTaggedCount();
  if (IsGridLayout(n)) DrawDetailsLine();
}

// Draws from pageFirst until the members or the page run out, and leaves endColumn and endRow at
// the last member drawn.
void DrawPage(int n) {
  ListState& s = listState;
  const int last = textScreen.LastRow;
  HookBreakVector();
  s.endColumn = kFirstListColumn;
  s.endRow = kListTopRow;
  BlankListArea();
  const bool grid = IsGridLayout(n);
  if (grid) PutText(Col(2), last - 1, std::string(78, ' '), kDetailsLineAttribute, 78);
  // BlankListArea stops at column 79, so the cells right of the frame need their own clearing.
  ClearWideMargin(last - 1);

  // Counts up to kMaxMembers: four digits, from the blank after " :".
  PutBlanks(Col(16), 3, 4);
  PutRightAligned(19, 3, std::to_string(n), 4, colorScheme.value);
  // From column 63: a size of nine or ten digits takes the two blanks before
  // the field, and a shorter one drawn later must not keep its first digits.
  PutBlanks(Col(63), 3, 10);
  PutRightAligned(72, 3, std::to_string(memberTable.archiveSize), 10, colorScheme.value);

  s.barWidth = grid ? kGridBarWidth : kDetailBarWidth;
  int drawn = 0;
  for (int i = s.pageFirst; i < n && drawn < PageSize(); ++i, ++drawn) {
    const MemberEntry& e = memberTable.entries[static_cast<std::size_t>(i)];
    const std::uint8_t attribute = NameAttribute(e);
    Put(s.endColumn, s.endRow, DisplayName(e), attribute);
    if (!grid) PutMemberColumns(s.endRow, e, attribute);
    if (++s.endRow > s.listBottomRow) {
      s.endColumn = static_cast<std::int16_t>(s.endColumn + kGridColumnStep);
      s.endRow = kListTopRow;
    }
  }
  // Back to the last member drawn.
  if (s.endRow == kListTopRow) {
    // The last name filled its column and the position had already moved to the top of the next,
    // so go back to the bottom of the column before.
    s.endRow = s.listBottomRow;
    s.endColumn = static_cast<std::int16_t>(s.endColumn - kGridColumnStep);
  } else {
    --s.endRow;
  }
}

void DrawTagMarks(int n) { ForEachOnPage(n, DrawTagMarkAt); }

// Uses the cursor position as it stands, which must already belong to the current member.
void DrawCursorTagMark() { DrawTagMarkAt(listState.current, listState.cursorColumn, listState.cursorRow); }

// Swaps the colours of cells already on screen, so a row must be drawn before its bar, and drawing
// it again removes the bar. The first cell's attribute decides for the whole span: 0x07 becomes
// 0x70, and a second call brings 0x07 back. That round trip needs one half of the attribute to be
// zero, as 0x17 would go to 0x01 and then 0x10.
void ToggleBar(int column, int row, int width) {
  // Clipped to the screen: a layout wider than the terminal loses its edges.
  if (column < 1) {
    // Column -1 with width 12 becomes column 1 with width 10.
    width -= 1 - column;
    column = 1;
  }
  // Leaves before AttrAt is asked for a cell beyond the right edge or above the first row.
  if (width <= 0 || row < 1 || row > textScreen.LastRow + 1 || column > textScreen.Columns) return;
  const std::uint8_t a = textScreen.AttrAt(column, row);
  const std::uint8_t swapped = a > 0x0F ? static_cast<std::uint8_t>(a >> 4) : static_cast<std::uint8_t>((a << 4) & 0xFF);
  const int count = std::min(width, textScreen.Columns - column + 1);
  const std::size_t first = textScreen.Index(column, row);
  for (int i = 0; i < count; ++i) {
    // The low byte of a cell is its character and stays; only the attribute in the high byte
    // changes.
    std::uint16_t& cell = textScreen.cells[first + static_cast<std::size_t>(i)];
    cell = static_cast<std::uint16_t>((cell & 0x00FF) | (swapped << 8));
  }
  RefreshCells(first, static_cast<std::size_t>(std::max(count, 0)));
}

void DrawTaggedCount() {
  // Blanked first, so that 9 drawn after 10 does not keep the old 1.
  PutBlanks(Col(40), 3, 4);
  PutRightAligned(43, 3, std::to_string(memberTable.taggedCount), 4, colorScheme.value);
}

void DrawDetailsLine() {
  const int row = textScreen.LastRow - 1;
  const int current = listState.current;
  // The line is filled before the range check, so a current index outside the table leaves it
  // empty instead of showing the previous member.
  PutText(Col(2), row, std::string(78, ' '), kDetailsLineAttribute, 78);
  if (current < 0 || current >= memberTable.count) return;
  const MemberEntry& e = memberTable.entries[static_cast<std::size_t>(current)];
  std::string name(FieldText(e.name, sizeof e.name));
  ApplyNameCase(name);
  name.resize(12, ' ');
  Put(4, row, name, kDetailsLineAttribute);
  PutMemberColumns(row, e, kDetailsLineAttribute);
}

// Cells to the right of layout column 80: 120 columns with offset 20 leave 20. The result is zero
// or negative on a screen with no margin, which callers must check.
int WideMarginWidth() { return textScreen.Columns - (textScreen.ColumnOffset + 80); }

void ClearWideMargin(int row) {
  const int width = WideMarginWidth();
  if (width > 0) PutBlanks(textScreen.ColumnOffset + 81, row, width);
}

void DrawCurrentWidePath(int n) {
  if (WideMarginWidth() < kWideMarginMinimum || n < 1) return;
  if (IsGridLayout(n)) {
    // In the grid several members share a row, so the path goes on the details line instead of
    // beside the name.
    DrawWidePath(textScreen.LastRow - 1, StoredNameOfRow(listState.current));
    return;
  }
  for (int row = kListTopRow; row <= textScreen.LastRow - 1; ++row) {
    // Removes the path left at an earlier cursor row. The cursor's own row is skipped because
    // DrawWidePath clears it.
    if (row != listState.cursorRow) ClearWideMargin(row);
  }
  DrawWidePath(listState.cursorRow, StoredNameOfRow(listState.current));
}

void DrawWidePath(int row, std::string_view path) {
  ClearWideMargin(row);
  const int width = WideMarginWidth();
  if (width < kWideMarginMinimum || path.empty()) return;
  std::string shown(path);
  ApplyNameCase(shown);
  // A blank after the frame, then the path; one too long for the cells left
  // shows its end after "..", double-byte characters whole.
  const std::size_t room = static_cast<std::size_t>(width - 1);
  if (shown.size() > room) {
    // Width 20 gives room 19, so a 30-byte path loses 13 bytes and shows 17 after "..". A
    // double-byte character across the cut is dropped whole, leaving 16. The subtraction is
    // unsigned, so kWideMarginMinimum must be at least 3.
    std::size_t from = 0;
    while (shown.size() - from > room - 2) from += IsSjisLead(static_cast<unsigned char>(shown[from])) ? 2 : 1;
    shown = ".." + shown.substr(from);
  }
  shown = " " + shown;
  PutText(textScreen.ColumnOffset + 81, row, shown, kDetailsLineAttribute, static_cast<int>(shown.size()));
}

// Covers row 2 for as long as the object lives; the whole row is saved before anything is drawn on
// it.
PathPeek::PathPeek(std::string_view directory) : saved_(SaveArea(1, 2, textScreen.Columns, 2)) {
  PutBlanks(Col(4), 2, 76);
  Put(4, 2, kPathCaption, colorScheme.label);
  Put(14, 2, " : ", colorScheme.value);
  std::string shown(directory);
  ApplyNameCase(shown);
  // Cut to the frame, keeping double-byte characters whole.
  std::size_t end = 0;
  while (end < shown.size()) {
    const std::size_t step = IsSjisLead(static_cast<unsigned char>(shown[end])) ? 2 : 1;
    // At 62 bytes a double-byte character would reach 64, so the text stops at 62.
    if (end + step > static_cast<std::size_t>(kPeekWidth)) break;
    end += step;
  }
  // A lone lead byte at the end counts as two and takes end past the size; without the minimum,
  // resize would then add a NUL.
  shown.resize(std::min(end, shown.size()));
  Put(kPeekColumn, 2, shown, colorScheme.value);
}

// Anything else drawn on row 2 in the meantime is replaced by the saved cells.
PathPeek::~PathPeek() { RestoreArea(1, 2, textScreen.Columns, 2, std::move(saved_)); }

namespace {

dos::CriticalAnswer AskCriticalError(int dosErrorCode, char drive, bool) {
  // Accepts a letter of either case or a number: 'c', 'C' and 2 all give 2. Lower case is tested
  // first because its codes are also above 'A'.
  const int driveNumber = drive >= 'a' ? drive - 'a' : drive >= 'A' ? drive - 'A' : drive;
  switch (CriticalErrorHandler(dosErrorCode, driveNumber)) {
    case kCriticalRetry: return dos::CriticalAnswer::Retry;
    case kCriticalAbort: return dos::CriticalAnswer::Abort;
    // Any answer other than retry or abort fails the call.
    default: return dos::CriticalAnswer::Fail;
  }
}

}  // namespace

void InstallListScreenHooks() {
  readerHooks.beginRead = [] {
    // An index from the previous archive could lie beyond the rows of the new one.
    listState.current = 0;
    DrawKeyBar();
  };
  readerHooks.placeListBottom = [](int rowsRead) {
    listState.listBottomRow = static_cast<std::int16_t>(ListBottomRowFor(rowsRead));
  };
  readerHooks.showErrorBox = [](int message) { ShowErrorBox(message); };
  dos::SetCriticalErrorHandler(&AskCriticalError);
}

}  // namespace zepra

/*
 * Finds members by typed text, comparing upper-cased text with unified separators against both the
 * list name and the stored path. SearchMemberNames runs its own key loop and searches again after
 * each change of the text, from the place where the cursor stood at the start. SearchMemberAgain
 * repeats the remembered text from the neighbour of the current member. Both move the cursor
 * through listState and redraw the page only when its start changes. StoredNames keeps the
 * looked-up paths between searches, so an unchanged row is not looked up again.
 */
#include "listui/member_search.h"

#include <cstring>

#include "listui/list_screen.h"
#include "listui/list_state.h"
#include "catalog/readers.h"
#include "listui/loop_state.h"
#include "platform/signals.h"
#include "state/archive_stack.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "screen/window.h"
#include "state/color_scheme.h"
#include "text/sjis.h"

namespace zepra {

std::string rememberedMemberSearch;

namespace {

constexpr std::string_view kSearchCaption = "\xCC\xA7\xB2\xD9\x96\xBC\x8C\x9F\x8D\xF5";  // ﾌｧｲﾙ名検索
constexpr std::string_view kNoMatch = "\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";  // 見つかりません
constexpr int kSearchRow = 2;
constexpr int kTextColumn = 17;
constexpr int kTextWidth = 63;  // up to column 79, inside the frame

bool Lead(char c) { return IsSjisLead(static_cast<unsigned char>(c)); }

// Upper-cased, every separator "\".
std::string Folded(std::string_view text) {
  std::string out(text);
  StrUpperSjis(out);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Steps over double-byte characters whole, so that only single-byte separators are replaced.
    if (Lead(out[i]) && i + 1 < out.size()) {
      ++i;
    } else if (out[i] == '/') {
      out[i] = '\\';
    }
  }
  return out;
}

// Contains the folded needle at a character boundary.
bool Contains(std::string_view folded, std::string_view needle) {
  if (needle.empty()) return true;
  // Steps by characters because a trail byte can equal an ASCII one: 0x83 0x5C is a single
  // character whose second byte is the code of "\". Adding the needle's size on the left keeps a
  // needle longer than the text from underflowing.
  for (std::size_t i = 0; i + needle.size() <= folded.size(); i += Lead(folded[i]) ? 2 : 1) {
    if (folded.compare(i, needle.size(), needle) == 0) return true;
  }
  return false;
}

// The byte length of text without its last character.
std::size_t WithoutLastCharacter(std::string_view text) {
  std::size_t last = 0;
  // After the loop, last is the start of the final character: one ASCII letter followed by a
  // double-byte character is 3 bytes and gives 1.
  for (std::size_t i = 0; i < text.size(); i += Lead(text[i]) && i + 1 < text.size() ? 2 : 1) last = i;
  return text.empty() ? 0 : last;
}

// Row 2 while the search is typed or reports: caption, text, and what the
// search found; destroying it puts row 2 back.
class SearchLine {
 public:
  // Row 2 is saved before anything is drawn on it, so the object must exist before the first Show.
  SearchLine() : saved_(SaveArea(1, kSearchRow, textScreen.Columns, kSearchRow)) {}
  ~SearchLine() {
    HideCursor();
    SetCursor(0, 0);
    RestoreArea(1, kSearchRow, textScreen.Columns, kSearchRow, std::move(saved_));
  }
  SearchLine(const SearchLine&) = delete;
  SearchLine& operator=(const SearchLine&) = delete;

  void Show(std::string_view text, bool found, bool cursor) {
    const int off = textScreen.ColumnOffset;
    // Clears the whole line first, since the text may have become shorter or the not-found note
    // may have to go.
    PutBlanks(off + 4, kSearchRow, 76);
    PutText(off + 4, kSearchRow, kSearchCaption, colorScheme.label, static_cast<int>(kSearchCaption.size()));
    PutText(off + 14, kSearchRow, " : ", colorScheme.value, 3);
    // A text longer than the field shows its end, double-byte characters whole.
    std::size_t from = 0;
    while (text.size() - from > static_cast<std::size_t>(kTextWidth - 1)) from += Lead(text[from]) ? 2 : 1;
    // At most 62 bytes are shown, which leaves the cursor a cell: 17 + 62 = 79, the last column of
    // the field. Of 70 ASCII characters the first 8 are skipped.
    const std::string_view shown = text.substr(from);
    if (!shown.empty()) {
      PutText(off + kTextColumn, kSearchRow, shown, colorScheme.value, static_cast<int>(shown.size()));
    }
    const int end = kTextColumn + static_cast<int>(shown.size());
    // The note takes 14 cells after a gap of two, so it is drawn while end is at most 64, that is
    // up to 47 bytes of text; beyond that it is left out, not cut.
    if (!found && end + 2 + static_cast<int>(kNoMatch.size()) <= 80) {
      PutText(off + end + 2, kSearchRow, kNoMatch, colorScheme.title, static_cast<int>(kNoMatch.size()));
    }
    if (cursor) {
      ShowCursor();
      // Row and column are passed one lower than the numbers PutText takes.
      SetCursor(kSearchRow - 1, off + end - 1);
    } else {
      HideCursor();
    }
  }

 private:
  SavedArea saved_;
};

void ShowDetails(int n) {
  DrawCurrentWidePath(n);
  if (IsGridLayout(n)) DrawDetailsLine();
}

// Puts the cursor on member i, paging when it is on another page.
void ShowMember(int n, int i) {
  if (i == listState.current) return;
  // Kept before PlaceCursorOnItsPage changes it, to tell whether the page must be drawn again. The
  // bar is taken off while listState still names the old place, and goes on after any redraw.
  const int page = listState.pageFirst;
  ToggleCursorBar();
  listState.current = static_cast<std::int16_t>(i);
  PlaceCursorOnItsPage(n);
  if (listState.pageFirst != page) {
    DrawPage(n);
    DrawTagMarks(n);
  }
  ToggleCursorBar();
  ShowDetails(n);
}

// Puts back all four saved values as they are, for Esc and for a text erased to nothing.
void ShowPosition(int n, const SavedPosition& at) {
  const int page = listState.pageFirst;
  ToggleCursorBar();
  listState.current = at.current;
  listState.pageFirst = at.pageFirst;
  listState.cursorColumn = at.cursorColumn;
  listState.cursorRow = at.cursorRow;
  if (listState.pageFirst != page) {
    DrawPage(n);
    DrawTagMarks(n);
  }
  ToggleCursorBar();
  ShowDetails(n);
}

// The first member from `from` on (or back) that matches, round the end; -1
// for none.
int FindMember(int n, int from, bool backward, std::string_view text, StoredNames& names) {
  const std::string needle = Folded(text);
  for (int k = 0; k < n; ++k) {
    // Both forms stay within 0 to n - 1, even when from is -1 or n. Going back from -1 with n =
    // 10, the remainder is -1, plus 10 is 9, the last member. The caller must ensure that n is not
    // zero.
    const int i = backward ? ((from - k) % n + n) % n : (from + k) % n;
    const MemberEntry& e = memberTable.entries[static_cast<std::size_t>(i)];
    // The list name is tried first, so the stored path is looked up only for members it does not
    // settle. strnlen covers a name that fills its field without a NUL.
    if (Contains(Folded(std::string_view(e.name, strnlen(e.name, sizeof e.name))), needle) ||
        Contains(Folded(names.At(i)), needle)) {
      return i;
    }
  }
  return -1;
}

}  // namespace

std::string StoredNameOfRow(int row) {
  if (row < 0 || row >= memberTable.count) return {};
  const MemberEntry& e = memberTable.entries[static_cast<std::size_t>(row)];
  const std::string& path = archiveStack.levelPath[static_cast<std::size_t>(archiveStack.level)];
  // ARC kinds leave the switch and return the list name itself.
  switch (loopState.kind) {
    case ArchiveKind::Lzh: return LzhMemberPath(row, path);
    case ArchiveKind::Zip: return ZipMemberPath(row, path);
    case ArchiveKind::ArcXarc:
    case ArchiveKind::ArcPak: break;
  }
  return std::string(e.name, strnlen(e.name, sizeof e.name));
}

// The returned reference holds until a later call, which may enlarge rows_ and move its elements.
const std::string& StoredNames::At(int row) {
  if (row >= static_cast<int>(rows_.size())) rows_.resize(static_cast<std::size_t>(row) + 1);
  const MemberEntry& e = memberTable.entries[static_cast<std::size_t>(row)];
  Row& r = rows_[static_cast<std::size_t>(row)];
  const std::string_view name(e.name, strnlen(e.name, sizeof e.name));
  // A row number alone does not identify a member: after a sort another one may stand there, and
  // its name or header position differs. An empty result is kept too and not asked for again.
  if (!r.known || r.headerStart != e.headerStart || r.listName != name) {
    r.listName = std::string(name);
    r.headerStart = e.headerStart;
    r.stored = lookUp_ ? lookUp_(row) : std::string();
    r.known = true;
  }
  return r.stored;
}

bool MemberMatches(const MemberEntry& entry, std::string_view storedName, std::string_view text) {
  const std::string needle = Folded(text);
  return Contains(Folded(std::string_view(entry.name, strnlen(entry.name, sizeof entry.name))), needle) ||
         Contains(Folded(storedName), needle);
}

SearchEndKey SearchMemberNames(int n, StoredNames& names) {
  if (n < 1) return {};
  // Each search starts here and not at the member last found, so erasing a character can bring the
  // cursor back to an earlier match.
  const SavedPosition origin = CurrentPosition();
  std::string text;
  bool found = true;
  // A double-byte character arrives as two keys; its first byte waits here, and -1 means none is
  // waiting.
  int heldLead = -1;
  SearchLine line;
  line.Show(text, found, true);

  const auto searchFromOrigin = [&] {
    // The remembered text is left as it was when the typed one becomes empty.
    if (text.empty()) {
      found = true;
      ShowPosition(n, origin);
      return;
    }
    const int i = FindMember(n, origin.current, false, text, names);
    found = i >= 0;
    // Without a match the cursor stays on the member found last, yet the text is still remembered
    // for the repeats.
    if (found) ShowMember(n, i);
    rememberedMemberSearch = text;
  };

  for (;;) {
    dos::RunPendingTermination();
    const KeyCode key = PollKeyKeepAhead();
    const std::uint8_t shift = GetShiftState();
    if (!key.Any()) continue;
    const std::uint8_t c = key.character;
    const bool ctrl = (shift & kCtrlBit) != 0;

    if (heldLead >= 0) {
      const char lead = static_cast<char>(heldLead);
      heldLead = -1;
      // Checked before the command keys, so a byte that completes a character is taken as text.
      // After 0x83, the byte 0x5C adds one character and not a "\".
      if (c >= 0x40 && c != 0x7F && c != 0xFF) {
        text += lead;
        text += static_cast<char>(c);
        searchFromOrigin();
        line.Show(text, found, true);
        continue;
      }
      // Not a trail byte: the lead is dropped and the key acts on its own.
    }
    if (key.scan == scan::Esc) {
      ShowPosition(n, origin);
      return {};
    }
    if (key.scan == scan::Enter) return {};
    if (key.scan == scan::BackSpace || (ctrl && key.scan == scan::H)) {
      text.resize(WithoutLastCharacter(text));
      searchFromOrigin();
      line.Show(text, found, true);
      continue;
    }
    // No search runs on half a character; the text grows when the second byte comes.
    if (IsSjisLead(c)) {
      heldLead = c;
      continue;
    }
    if (c >= 0x20 && c != 0x7F && c != 0xFF && !ctrl) {
      text += static_cast<char>(c);
      searchFromOrigin();
      line.Show(text, found, true);
      continue;
    }
    // Any other key keeps the member found and does its own work.
    return {key.scan, shift};
  }
}

SearchEndKey SearchMemberAgain(int n, bool backward, StoredNames& names) {
  if (n < 1 || rememberedMemberSearch.empty()) return {};
  // Starting beside the cursor makes the current member the last one tried, so it is found again
  // only when no other matches.
  const int from = backward ? listState.current - 1 : listState.current + 1;
  const int i = FindMember(n, from, backward, rememberedMemberSearch, names);
  if (i >= 0) {
    ShowMember(n, i);
    return {};
  }
  SearchLine line;
  line.Show(rememberedMemberSearch, false, false);
  for (;;) {
    dos::RunPendingTermination();
    const KeyCode key = PollKey();
    const std::uint8_t shift = GetShiftState();
    if (key.scan == scan::Esc) return {};
    // A key without a scan code does not end the wait.
    if (key.scan != 0) return {key.scan, shift};
  }
}

}  // namespace zepra

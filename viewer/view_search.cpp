// Line jump and string search over the stored display rows.
#include <algorithm>
#include <cstring>
#include <string>

#include "state/color_scheme.h"
#include "screen/line_edit.h"
#include "text/sjis.h"
#include "viewer/view_state.h"
#include "viewer/view_texts.h"
#include "viewer/viewer.h"
#include "viewer/viewer_env.h"

namespace zepra {
namespace {

constexpr std::uint8_t kNotFoundAttribute = 0x0C;  // light red on black

// The background bits are ORed in, so the attribute passed must have none of its own or the two
// would mix.
std::uint8_t InWindow(std::uint8_t attribute) { return attribute | colorScheme.windowBackground; }

struct Rect {
  int left, top, right, bottom;
};

// Five rows by 27 columns, centred between the title line and the key bar: with R() at 25 the top
// is 20 / 2 + 1 = 11 and the bottom 15.
Rect SearchingBox() {
  const int o = textScreen.ColumnOffset, top = (R() - 5) / 2 + 1;
  return {o + 27, top, o + 53, top + 4};
}

// Shows row i with the hit, highlighted, centred where the file allows.
void ShowHit(ViewState& v, int i) {
  if (!HasTextArea()) return;
  const int r = R(), last = v.lastRowIndex;
  int hitRow;
  // More rows than the r - 2 of the text area, so the page has to be placed; otherwise every row
  // fits and is painted from row 0.
  if (last > r - 3) {
    const int h = (r - 2) / 2;
    // With r = 25 and last = 99, h is 11. A hit on row 50 puts row 40 at the top and the hit on
    // screen row 12. The test asks for h - 1 rows above the hit and a full page below the new top.
    if (h - 1 <= i && i - h + 1 + r - 3 <= last) {
      ShowPageFrom(v, i - h + 1);
      hitRow = h + 1;
    } else if (i < h - 1) {
      ShowPageFrom(v, 0);
      hitRow = i + 2;
    } else {
      // Passing last anchors the page at the bottom, with the last row on screen row r - 1; a hit
      // on row 95 of 99 then lands on screen row 20 when r is 25.
      ShowPageFrom(v, last);
      hitRow = i - last + r - 1;
    }
    WritePositionCounter(v, v.CounterNumber(), false);
  } else {
    for (int row = 0; row <= last; ++row) PaintRow(v, row, row + 2);
    RefreshRows(2, last + 1);
    hitRow = i + 2;
    WritePositionCounter(v, 1, false);
  }
  PaintSpan(1, hitRow, W(), kViewerToggle);
}

// Row i against the search string; on a hit the searching box closes and
// the row is shown.
bool TestRow(ViewState& v, int i, const Rect& box, SavedArea& boxArea) {
  v.matchValid = false;
  const char* text = v.store.FetchRow(i);
  if (!FindInRow(text, v.searchInput)) return false;
  // The box goes before the page is painted, or its saved cells would overwrite the new rows. This
  // uses up boxArea, so the caller must not restore it after a hit.
  RestoreArea(box.left, box.top, box.right, box.bottom, std::move(boxArea));
  ShowHit(v, i);
  v.matchValid = true;
  v.matchRow = i;
  return true;
}

// The search prompt of F and B; true when a string was entered.
bool AskSearchText(ViewState& v, std::uint8_t scanCode) {
  // The field is drawn again by the line editor itself.
  Window w([] { return WindowRect{3, R() - 10, 78, R() - 2}; },
           [&] {
             PutText(w.Left() + 3, w.Top(),
                     scanCode == scan::F ? viewer_text::kSearchForwardTitle : viewer_text::kSearchBackwardTitle,
                     InWindow(colorScheme.windowTitle), 0);
             if (w.Holds(2))
               PutText(w.Left() + 2, w.Top() + 2, viewer_text::kSearchPrompt, InWindow(colorScheme.normalText), 0);
             if (w.Holds(6))
               PutText(w.Left() + 34, w.Top() + 6, viewer_text::kSearchCancel, InWindow(colorScheme.normalText), 0);
           });
  LineEditResult result;
  do result = LineEdit(w.Left() + 2, w.Top() + 4, kSearchTextMax, kLineEditAfterText, v.searchInput,
                       ViewerEditInsertMode());
  while (result == kLineEditUp || result == kLineEditDown || result == kLineEditEnd ||
         (result == kLineEditEnter && v.searchInput.empty()));
  return result == kLineEditEnter;
}

}  // namespace

int ReadSignedDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at each digit keeps a long run of digits from overflowing value.
    if (value > kMaxRows) value = kMaxRows;  // beyond any row number
  }
  return static_cast<int>(negative ? -value : value);
}

// Compares bytes exactly but steps by whole characters, so a match cannot begin on a trail byte:
// searching for "A" (41h) skips the second byte of the pair 83h 41h.
bool FindInRow(std::string_view row, std::string_view text) {
  if (text.empty()) return true;
  for (std::size_t i = 0; i + text.size() <= row.size();
       i += IsSjisLead(static_cast<unsigned char>(row[i])) ? 2 : 1) {
    if (row.compare(i, text.size(), text) == 0) return true;
  }
  return false;
}

// The prompt leaves its answer in jumpInput, jumpResult and jumpValue. While the file is still
// loading only deferredKey is set, and the later call with deferred true makes the jump from those
// kept fields.
void LineJump(ViewState& v, bool deferred) {
  const int r = R();
  if (v.lastRowIndex <= r - 3 || !HasTextArea()) return;
  if (!deferred) {
    Window w([] { return WindowRect{3, R() - 6, 23, R() - 2}; },
             [&] { PutText(w.Left() + 2, w.Top(), viewer_text::kJumpTitle, InWindow(colorScheme.windowTitle), 0); });
    for (;;) {
      v.jumpInput.clear();
      // Room for every row number of the file, as the counters have.
      const int width = std::max(kJumpInputWidth, static_cast<int>(std::to_string(v.lastRowIndex + 1).size()));
      v.jumpResult = LineEdit(w.Left() + 8, w.Top() + 2, width, kLineEditAfterText, v.jumpInput,
                              ViewerEditInsertMode());
      if (v.jumpResult == kLineEditEsc) break;
      if (v.jumpResult != kLineEditEnter) continue;
      v.jumpValue = ReadSignedDecimal(v.jumpInput);
      // Text that reads as zero, such as "0" or "abc", is asked for again; an empty field is
      // accepted and means row 1.
      if (!v.jumpInput.empty() && v.jumpInput[0] != '*' && v.jumpValue == 0) continue;
      break;
    }
    w.Close();
    if (v.jumpResult != kLineEditEsc && !v.loadComplete) {
      v.deferredKey = scan::J;  // the jump is made once the file is loaded
      return;
    }
  }
  if (v.jumpResult == kLineEditEsc) return;
  const int last = v.lastRowIndex;
  // The row number lands on the counter row.
  int target = v.jumpValue - (v.counterRow - 2);
  if (!v.jumpInput.empty() && v.jumpInput[0] == '*')
    target = last + 1;
  else if (v.jumpInput.empty())
    target = 1;
  // A sign makes the jump relative to the current top: with Top() at 40, "+10" gives target 51, so
  // index 50 becomes the top row.
  if (!v.jumpInput.empty() && (v.jumpInput[0] == '-' || v.jumpInput[0] == '+')) target = v.Top() + 1 + v.jumpValue;
  target = std::clamp(target, 1, last + 1);
  ShowPageFrom(v, target - 1);
  v.matchValid = false;
  v.searchStart = v.anchor;
}

bool SearchCommand(ViewState& v, std::uint8_t s, bool deferred, KeyCode& next) {
  const bool prompts = s == scan::F || s == scan::B;
  // The repeats always search for the last string; F and B coming back
  // deferred keep what was typed at their prompt.
  if (!deferred || !prompts) v.searchInput = v.searchText;
  if (!deferred && prompts) {
    // Set before the prompt, so a cancelled prompt still moves the start, while matchValid is
    // dropped only once a string is entered.
    v.searchStart = v.anchor;
    if (!AskSearchText(v, s)) return false;
    RememberedSearchText = v.searchInput;
    v.matchValid = false;
    if (!v.loadComplete) {
      v.deferredKey = s;
      return false;
    }
  }
  v.deferredKey = 0;
  if (s == scan::Space) s = v.lastDirection == Direction::Forward ? scan::L : scan::H;

  const Rect box = SearchingBox();
  SavedArea boxArea = OpenWindow(box.left, box.top, box.right, box.bottom);
  PutText(textScreen.ColumnOffset + 31, box.top + 2, viewer_text::kSearching, InWindow(colorScheme.normalText), 0);
  v.searchText = v.searchInput;

  bool hit = false;
  const int last = v.lastRowIndex;
  if (s == scan::F || s == scan::L) {
    v.lastDirection = Direction::Forward;
    // A repeat goes on after the last hit, from row 51 after a hit on 50. Without a valid match,
    // or with the hit on the last row, it begins at searchStart, which is itself tested. TestRow
    // clears matchValid, so a repeat after a miss begins there too.
    int start = v.matchValid && v.matchRow + 1 <= last ? v.matchRow + 1 : v.searchStart;
    for (int i = start; i <= last && !v.searchInput.empty() && !hit; ++i) hit = TestRow(v, i, box, boxArea);
  } else {
    v.lastDirection = Direction::Backward;
    int start = v.matchValid && v.matchRow - 1 >= 0 ? v.matchRow - 1 : v.searchStart;
    for (int i = start; i >= 0 && !v.searchInput.empty() && !hit; --i) hit = TestRow(v, i, box, boxArea);
  }
  if (hit) return false;

  RestoreArea(box.left, box.top, box.right, box.bottom, std::move(boxArea));
  const int r = R();
  // The message borrows the last text row, which is put back once a key with a nonzero scan code
  // arrives; that key is handed to the caller in next.
  SavedArea line = SaveArea(1, r - 1, W(), r - 1);
  BlankRow(r - 1);
  PutText(1, r - 1, viewer_text::kNotFound, kNotFoundAttribute, 0);
  do next = PollKey();
  while (next.scan == 0);
  RestoreArea(1, r - 1, W(), r - 1, std::move(line));
  return true;
}

}  // namespace zepra

// The one-line text field: a Shift-JIS string edited in place, in insert or
// overwrite mode, double-byte characters kept whole.
#pragma once

#include <string>
#include <string_view>

namespace zepra {

// How LineEdit ended.
enum LineEditResult : int {
  kLineEditEnter = 0,  // Enter or Ctrl+M
  kLineEditUp = 1,
  kLineEditDown = 2,
  kLineEditEnd = 3,
  kLineEditEsc = 9,  // the text comes back empty
};

// Where the cursor starts.
constexpr int kLineEditAfterText = 0;  // at the start when the text fills the field
constexpr int kLineEditAtStart = -1;

constexpr int kLineEditMaxWidth = 80;
// The longest text a scrolling field takes (a host path's limit).
constexpr int kLineEditMaxLength = 4095;

// Edits text in a field of width cells (at most 80) at (column, row) drawn
// in inputField. text holds the initial text (cut to the field) and, on
// return, the edited one. The field starts in insert mode when insertFlag
// begins with '1'. Returns with the cursor hidden at the top-left corner.
// With a capacity above width the field holds up to capacity bytes and
// scrolls sideways to keep the cursor in view; the keys are the same, and
// the ends of the text behave at capacity as those of a plain field do at
// its width.
LineEditResult LineEdit(int column, int row, int width, int start, std::string& text,
                        std::string_view insertFlag, int capacity = 0);

}  // namespace zepra

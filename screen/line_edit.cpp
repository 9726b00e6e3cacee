#include "screen/line_edit.h"

#include <algorithm>
#include <array>

#include "state/color_scheme.h"
#include "screen/keyboard.h"
#include "text/sjis.h"
#include "screen/text_screen.h"
#include "screen/window.h"

namespace zepra {
namespace {

// Cursor shapes (scan lines): insert is the lower half, overwrite the block.
constexpr int kInsertShapeTop = 5, kOverwriteShapeTop = 0, kShapeBottom = 7;

bool Lead(char c) { return IsSjisLead(static_cast<unsigned char>(c)); }

// The working state of one call. The buffer holds the text followed by
// blanks up to the end of the field (its capacity); the NUL goes back at len
// on return. The cells show view_ bytes of it from offset_.
class Field {
 public:
  Field(int column, int row, int view, int capacity, bool insert)
      : column_(column), row_(row), width_(capacity), insert_(insert), view_(view) {
    buf_.assign(static_cast<std::size_t>(capacity) + 1, ' ');
  }

  void Load(std::string_view text, int start) {
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(width_));
    // Never keep half of a double-byte character cut by the field's end.
    if (n > 0 && n < text.size() && StartsDoubleAt(text, n - 1)) --n;
    std::copy_n(text.begin(), n, buf_.begin());
    len_ = static_cast<int>(n);
    if (start < 0) {
      pos_ = 0;
    } else if (start == 0) {
      pos_ = len_ < width_ ? len_ : 0;
    } else {
      pos_ = std::min(start, len_);
      if (pos_ >= width_) pos_ = width_ - 1;
      if (pos_ > 0 && pos_ < len_ && !IsCharStart(pos_)) --pos_;
    }
    NoteDouble();
  }

  void SetCursorShapeForMode() const {
    SetCursorShape(insert_ ? kInsertShapeTop : kOverwriteShapeTop, kShapeBottom);
  }

  // The window the field lies in moved (a resize).
  void MoveBy(int columns, int rows) {
    column_ += columns;
    row_ += rows;
  }

  void Draw() {
    // The cursor's character stays in view, and the view starts on a
    // character.
    const int cursorEnd = pos_ + (onDouble_ ? 2 : 1);
    if (pos_ < offset_) offset_ = pos_;
    if (cursorEnd > offset_ + view_) offset_ = cursorEnd - view_;
    if (offset_ + view_ > width_) offset_ = std::max(0, width_ - view_);
    while (offset_ > 0 && offset_ < pos_ && !IsCharStart(offset_)) ++offset_;
    if (!IsCharStart(offset_)) --offset_;
    std::string shown = buf_.substr(static_cast<std::size_t>(offset_), static_cast<std::size_t>(view_));
    // A pair cut by the right edge shows as a blank.
    int i = 0;
    while (i < static_cast<int>(shown.size()) - 1) i += Lead(shown[static_cast<std::size_t>(i)]) ? 2 : 1;
    if (i == static_cast<int>(shown.size()) - 1 && Lead(shown.back()) && offset_ + i + 1 < width_) shown.back() = ' ';
    PutText(column_, row_, shown, colorScheme.inputField, view_);
  }

  void PlaceCursor() const { SetCursor(row_ - 1, column_ + pos_ - offset_ - 1); }

  std::string Text() const { return std::string(buf_.data(), static_cast<std::size_t>(len_)); }

  // Shift+Left / Shift+Right.
  void ToStart() {
    pos_ = 0;
    NoteDouble();
  }
  void ToEnd() {
    if (len_ < width_) {
      pos_ = len_;
    } else {
      pos_ = LastCharStart();
    }
    NoteDouble();
  }

  void EnterByte(char b) {
    if (insert_) MakeRoom();
    bool overwroteLead = !insert_ && onDouble_;
    buf_[pos_] = b;
    if (pos_ == len_) {
      ++len_;
      if (len_ < width_) buf_[len_] = ' ';
    }
    if (pos_ < width_ - 1) {
      ++pos_;
      // The orphaned trail byte of an overwritten pair becomes a blank.
      if (overwroteLead) buf_[pos_] = ' ';
    }
    NoteDouble();
  }

  void EnterPair(char lead, char trail) {
    if (pos_ > width_ - 2) return;  // no room for two cells
    if (insert_) {
      MakeRoom();
      MakeRoom();
    }
    if (!Lead(buf_[pos_]) && Lead(buf_[pos_ + 1]) && pos_ + 2 < width_) buf_[pos_ + 2] = ' ';
    buf_[pos_] = lead;
    buf_[pos_ + 1] = trail;
    if (pos_ + 2 > len_) {
      len_ = pos_ + 2;
      if (len_ < width_) buf_[len_] = ' ';
    }
    if (pos_ < width_ - 2) pos_ += 2;
    NoteDouble();
  }

  void DeleteBackward() {
    if (pos_ <= 0) return;
    int w = DoubleBefore() ? 2 : 1;
    int under = onDouble_ ? 2 : 1;
    if (pos_ == len_) {
      for (int i = pos_ - w; i < pos_; ++i) buf_[i] = ' ';
      pos_ -= w;
      len_ -= w;
      NoteDouble();
    } else if (len_ == width_ && pos_ + under == width_) {
      // The cursor rests on the last character of a full field, as it does
      // after typing into the last cell: that character goes.
      for (int i = pos_; i < width_; ++i) buf_[i] = ' ';
      len_ -= under;
      NoteDouble();
    } else {
      pos_ -= w;
      NoteDouble();
      DeleteUnder();
    }
  }

  void DeleteUnder() {
    if (pos_ >= len_) return;
    int w = std::min(onDouble_ ? 2 : 1, len_ - pos_);
    if (pos_ + w != width_) {
      std::copy(buf_.begin() + pos_ + w, buf_.begin() + len_, buf_.begin() + pos_);
      for (int i = len_ - w; i < len_; ++i) buf_[i] = ' ';
    } else {
      for (int i = pos_; i < pos_ + w; ++i) buf_[i] = ' ';
    }
    len_ -= w;
    NoteDouble();
  }

  void Clear() {
    std::fill(buf_.begin(), buf_.end(), ' ');
    len_ = 0;
    pos_ = 0;
    NoteDouble();
  }

  void ToggleMode() {
    insert_ = !insert_;
    SetCursorShapeForMode();
  }

  void Left() {
    if (pos_ <= 0) return;
    pos_ -= (DoubleBefore() && pos_ >= 2) ? 2 : 1;
    NoteDouble();
  }

  void Right() {
    int w = onDouble_ ? 2 : 1;
    if (pos_ + w > len_) return;  // nothing under the cursor
    if (pos_ + w < width_) pos_ += w;  // a full field keeps the cursor on its last character
    NoteDouble();
  }

 private:
  static bool StartsDoubleAt(std::string_view text, std::size_t at) {
    std::size_t i = 0;
    while (i < at) i += Lead(text[i]) ? 2 : 1;
    return i == at && Lead(text[at]);
  }

  bool IsCharStart(int at) const {
    int i = 0;
    while (i < at) i += Lead(buf_[i]) ? 2 : 1;
    return i == at;
  }

  // The start of the character before the cursor, pairing from the start.
  bool DoubleBefore() const {
    int i = 0, last = 0;
    while (i < pos_) {
      last = i;
      i += Lead(buf_[i]) ? 2 : 1;
    }
    return pos_ > 0 && Lead(buf_[last]);
  }

  int LastCharStart() const {
    int i = 0, last = 0;
    while (i < len_) {
      last = i;
      i += Lead(buf_[i]) ? 2 : 1;
    }
    return last;
  }

  void NoteDouble() { onDouble_ = pos_ < len_ && Lead(buf_[pos_]); }

  // Opens one blank cell at the cursor; a full field loses its last byte,
  // and with it a double-byte character that byte belonged to.
  void MakeRoom() {
    if (pos_ < width_ - 1) {
      bool dropped = len_ == width_;
      int end = dropped ? width_ - 1 : len_;  // the bytes that stay, moved one right
      std::copy_backward(buf_.begin() + pos_, buf_.begin() + end, buf_.begin() + end + 1);
      buf_[pos_] = ' ';
      bool blanked = false;
      if (dropped) {
        int i = 0;
        while (i < width_ - 1) i += Lead(buf_[i]) ? 2 : 1;
        if (i == width_ - 1 && Lead(buf_[i])) {
          buf_[i] = ' ';
          --len_;
          blanked = true;
        }
      }
      if (len_ < width_ && !blanked) ++len_;
    } else {
      buf_[pos_] = ' ';
    }
    onDouble_ = false;
  }

  int column_, row_, width_;
  bool insert_;
  int view_;
  int offset_ = 0;
  std::string buf_;
  int len_ = 0;
  int pos_ = 0;
  bool onDouble_ = false;
};

}  // namespace

LineEditResult LineEdit(int column, int row, int width, int start, std::string& text,
                        std::string_view insertFlag, int capacity) {
  width = std::clamp(width, 1, kLineEditMaxWidth);
  capacity = std::clamp(capacity, width, kLineEditMaxLength);
  Field field(column, row, width, capacity, !insertFlag.empty() && insertFlag[0] == '1');
  field.SetCursorShapeForMode();
  field.Load(text, start);

  // The field moves with the window on top of the screen (or, with none,
  // with the centred layout) when a resize places it again.
  unsigned generation = ScreenGeneration();
  auto where = [] {
    const WindowRect* top = TopWindowRect();
    return top ? *top : WindowRect{textScreen.ColumnOffset, 0, textScreen.ColumnOffset, 0};
  };
  WindowRect anchor = where();

  bool finished = false;
  int heldLead = -1;  // a typed lead byte waiting for its trail byte
  for (;;) {
    field.Draw();
    field.PlaceCursor();
    if (finished) break;

    KeyCode key;
    for (;;) {
      key = PollKeyKeepAhead();
      if (key.Any()) break;
      if (generation != ScreenGeneration()) {
        generation = ScreenGeneration();
        const WindowRect now = where();
        field.MoveBy(now.left - anchor.left, now.top - anchor.top);
        anchor = now;
        field.Draw();
        field.PlaceCursor();
      }
    }
    std::uint8_t shift = GetShiftState();
    bool ctrl = (shift & kCtrlBit) != 0;
    std::uint8_t c = key.character;

    if ((shift & kShiftBits) && (key.scan == scan::Left || key.scan == scan::Right)) {
      if (key.scan == scan::Left)
        field.ToStart();
      else
        field.ToEnd();
      heldLead = -1;
      continue;
    }
    if (key.scan == scan::Enter || (key.scan == scan::M && ctrl)) finished = true;

    if (heldLead >= 0) {
      int lead = heldLead;
      heldLead = -1;
      if (c >= 0x20 && c != 0xFF) {
        field.EnterPair(static_cast<char>(lead), static_cast<char>(c));
        continue;
      }
      // Not a trail byte: the lead is dropped and the key acts on its own.
    } else if (IsSjisLead(c)) {
      heldLead = c;
      continue;
    } else if (c >= 0x20 && c != 0xFF) {
      field.EnterByte(static_cast<char>(c));
    }

    if (key.scan == scan::Esc) {
      text.clear();
      HideCursor();
      SetCursor(0, 0);
      return kLineEditEsc;
    }
    if (c == 0 && (key.scan == scan::Up || key.scan == scan::Down || key.scan == scan::End)) {
      text = field.Text();
      HideCursor();
      SetCursor(0, 0);
      return key.scan == scan::Up ? kLineEditUp : key.scan == scan::Down ? kLineEditDown : kLineEditEnd;
    }
    if (key.scan == scan::BackSpace || (key.scan == scan::H && ctrl)) {
      field.DeleteBackward();
    } else if (c == 0 && key.scan == scan::Home) {
      field.Clear();
    } else if ((c == 0 && key.scan == scan::Del) || (key.scan == scan::G && ctrl)) {
      field.DeleteUnder();
    } else if ((c == 0 && key.scan == scan::Ins) || (key.scan == scan::V && ctrl)) {
      field.ToggleMode();
    } else if ((c == 0 && key.scan == scan::Left) || (key.scan == scan::S && ctrl)) {
      field.Left();
    } else if ((c == 0 && key.scan == scan::Right) || (key.scan == scan::D && ctrl)) {
      field.Right();
    }
  }
  text = field.Text();
  HideCursor();
  SetCursor(0, 0);
  return kLineEditEnter;
}

}  // namespace zepra

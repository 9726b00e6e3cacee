// The view: loading with the command loop running inside it, movement, the
// bar row, the deferred key, help, reloads and the end of the view.
#include <algorithm>

#include "state/break_handling.h"
#include "state/color_scheme.h"
#include "viewer/view_state.h"
#include "viewer/view_texts.h"
#include "viewer/viewer.h"
#include "viewer/viewer_env.h"

namespace zepra {

std::string RememberedSearchText;

namespace {

constexpr int kPollEvery = 256;
constexpr int kTotalEvery = 100;
constexpr std::uint8_t kScanKey4 = 0x05, kScanKey8 = 0x09;  // the keys 4 and 8 of the top row

bool IsNeedingWholeFile(std::uint8_t s) {
  return s == scan::End || s == scan::H || s == scan::L || s == scan::Space;
}

bool IsSearchKey(std::uint8_t s) {
  return s == scan::F || s == scan::B || s == scan::H || s == scan::L || s == scan::Space;
}

int BarRowFor(const std::string& option) {
  int value = ReadSignedDecimal(option);
  // Without a text area the bar would land on the title line.
  if (value <= 0 || !HasTextArea()) return 0;
  return std::min(value, R() - 2) + 1;
}

// The encoding the start of the file reads best in.
TextEncoding GuessEncoding(std::string_view dosPath) {
  constexpr std::size_t kSample = 64 * 1024;
  dos::File file = dos::File::Open(dosPath);
  std::string sample(kSample, '\0');
  std::size_t got = 0;
  while (got < kSample) {
    const std::int64_t n = file.Read(sample.data() + got, kSample - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  sample.resize(got);
  return DetectEncoding(sample);
}

void StartLoad(ViewState& v) {
  if (!v.store.Allocate(v.path, RowLayout{v.mode, W(), v.tabWidth, v.endMarks, v.encoding}))
    EndForInsufficientMemory();
  v.file = dos::File::Open(v.path);
  v.formatter.Reset(v, v.mode, W(), v.tabWidth, v.endMarks, v.encoding);
  v.loadComplete = false;
  v.firstScreenShown = false;
  v.totalWritten = false;
  v.bufferPos = v.bufferLen = 0;
  v.pollCount = 0;
  v.lastRowIndex = 0;

  v.anchor = 0;
  v.side = AnchorSide::Top;
  v.barRow = BarRowFor(ViewerBarRowOption());
  v.counterRow = v.barRow ? v.barRow : 2;
  v.deferredKey = 0;
  v.counterText.clear();
  // Counters widened for the last load go back to five digits, and the
  // title line with them.
  if (v.counterDigits != kCounterDigits) {
    v.counterDigits = kCounterDigits;
    if (v.frame != FrameState::NotDrawn) v.frame = FrameState::TitleAgain;
  }

  v.searchText = RememberedSearchText;
  v.lastDirection = Direction::Forward;
  v.matchValid = false;
  v.matchRow = 0;
  v.searchStart = 0;
  v.jumpInput.clear();
}

void EndLoad(ViewState& v) {
  v.file.Close();
  v.loadComplete = true;
  v.lastRowIndex = std::max(v.store.StoredCount() - 1, 0);
  if (!v.firstScreenShown) DrawFirstScreenAtEnd(v);
}

// Runs the load until a key arrives (returned, the load suspended in front
// of the next byte) or the load ends (no key).
KeyCode ContinueLoad(ViewState& v) {
  char* buffer = v.store.ReadBuffer();
  for (;;) {
    if (v.bufferPos >= v.bufferLen) {
      std::int64_t n = v.file.Read(buffer, kReadChunk);
      DrawFrame(v);
      if (n <= 0) {  // the end of the file, or a read error
        v.formatter.FinishRow();
        EndLoad(v);
        return {};
      }
      if (v.store.TableFull()) {
        EndLoad(v);
        return {};
      }
      v.bufferPos = 0;
      v.bufferLen = static_cast<std::size_t>(n);
    }
    while (v.bufferPos < v.bufferLen) {
      // Up to the next keyboard poll at once.
      const std::size_t n = std::min(v.bufferLen - v.bufferPos, static_cast<std::size_t>(kPollEvery - v.pollCount));
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer + v.bufferPos);
      v.bufferPos += n;
      v.pollCount += static_cast<int>(n);
      if (v.store.TableFull() || !v.formatter.FormatBytes(bytes, n)) {
        EndLoad(v);
        return {};
      }
      if (v.pollCount == kPollEvery) {
        v.pollCount = 0;
        if (v.firstScreenShown) {
          KeyCode key = PollKeyNoWait();
          if (v.resized) return {};
          if (key.Any()) {
            v.keyShift = GetShiftState();
            v.lastRowIndex = v.store.StoredCount() - 1;
            return key;
          }
        }
      }
    }
  }
}

// Every movement that changes the position forgets the search match.
void Moved(ViewState& v) {
  v.matchValid = false;
  v.searchStart = v.anchor;
}

void FirstPage(ViewState& v) {
  if (v.anchor == 0) return;
  v.side = AnchorSide::Top;
  v.anchor = 0;
  RepaintTextArea(v);
  Moved(v);
}

void LastPage(ViewState& v) {
  v.deferredKey = 0;
  if (v.anchor == v.lastRowIndex) return;
  v.side = AnchorSide::Bottom;
  v.anchor = v.lastRowIndex;
  RepaintTextArea(v);
  Moved(v);
}

// Takes the bar colour off the row under the bar before the rows move.
void UnpaintBar(ViewState& v) {
  if (!v.barRow) return;
  PaintRow(v, v.Top() + v.barRow - 2, v.barRow);
  RefreshRows(v.barRow, 1);
}

void ScrollDownBy(ViewState& v, int s) {
  const int r = R(), last = v.lastRowIndex;
  bool tooFew = v.side == AnchorSide::Top ? v.anchor + r - 2 + (s - 1) > last : v.anchor + (s - 1) >= last;
  if (tooFew) {
    LastPage(v);
    return;
  }
  if (v.side == AnchorSide::Top) {
    v.anchor += r - 3;
    v.side = AnchorSide::Bottom;
  }
  UnpaintBar(v);
  for (int i = 0; i < s; ++i) ScrollUp(1, 3, W(), r - 1);
  for (int i = s - 1; i >= 0; --i) PaintRow(v, ++v.anchor, r - 1 - i);
  RefreshRows(r - s, s);
  Moved(v);
}

void ScrollUpBy(ViewState& v, int s) {
  const int r = R();
  if (v.Top() < s) {
    FirstPage(v);
    return;
  }
  v.anchor = v.Top();
  v.side = AnchorSide::Top;
  UnpaintBar(v);
  for (int i = 0; i < s; ++i) ScrollDown(1, 2, W(), r - 2);
  for (int i = s - 1; i >= 0; --i) PaintRow(v, --v.anchor, 2 + i);
  RefreshRows(2, s);
  Moved(v);
}

void Movement(ViewState& v, std::uint8_t s, std::uint8_t shift) {
  const bool ctrl = (shift & kCtrlBit) != 0;
  const int step = (shift & kShiftBits) ? 2 : 1;
  const int r = R();
  if (s == scan::Right || s == scan::PgDn || (s == scan::C && ctrl)) {
    if (v.anchor == v.lastRowIndex) return;
    ShowPageFrom(v, v.Top() + r - 2);
    Moved(v);
  } else if (s == scan::Left || s == scan::PgUp || (s == scan::R && ctrl)) {
    if (v.anchor == 0) return;
    v.anchor = std::max(v.Top() - (r - 2), 0);
    v.side = AnchorSide::Top;
    RepaintTextArea(v);
    Moved(v);
  } else if (s == scan::Home || (s == scan::Z && ctrl)) {
    FirstPage(v);
  } else if (s == scan::End) {
    LastPage(v);
  } else if (s == scan::Down || (s == scan::X && ctrl)) {
    ScrollDownBy(v, step);
  } else if (s == scan::Up || (s == scan::E && ctrl)) {
    ScrollUpBy(v, step);
  }
}

// The help window; returns the key that closed it.
KeyCode Help() {
  Window w(
      [] {
        const int b = (R() - 17) / 2, o = textScreen.ColumnOffset;
        return WindowRect{o + 6, b + 2, o + 75, b + 17};
      },
      [&] {
        PutText(w.Left() + 3, w.Top(), viewer_text::kHelpTitle,
                colorScheme.windowTitle | colorScheme.windowBackground, 0);
        // A window cut short by a small screen shows the lines that fit in it.
        int dy = 2;
        for (const char* line : viewer_text::kHelpLines)
          if (w.Holds(dy))
            PutText(w.Left() + 3, w.Top() + dy++, line, colorScheme.normalText | colorScheme.windowBackground, 0);
        // The encoding key on the free row under them.
        if (w.Holds(dy))
          PutText(w.Left() + 3, w.Top() + dy, viewer_text::kEncodingHelpLine,
                  colorScheme.normalText | colorScheme.windowBackground, 0);
      });
  KeyCode key;
  do key = PollKey();
  while (key.scan == 0);
  return key;
}

ViewAction Dispatch(ViewState& v, KeyCode key, std::uint8_t shift) {
  std::uint8_t s = key.scan;
  bool deferred = false;
  for (;;) {
    if (s == scan::F1) {
      KeyCode closing = Help();
      shift = GetShiftState();
      s = closing.scan == scan::Esc ? 0 : closing.scan;
    }
    if ((s == kScanKey4 && v.tabWidth == 8) || (s == kScanKey8 && v.tabWidth == 4)) {
      v.tabWidth = v.tabWidth == 8 ? 4 : 8;
      return ViewAction::Reload;
    }
    if (s == scan::Tab) {
      v.mode = v.mode == ViewMode::Text ? ViewMode::Dump : ViewMode::Text;
      return ViewAction::Reload;
    }
    // K: the next of the four encodings; the title names it.
    if (s == scan::K) {
      v.encoding = NextEncoding(v.encoding);
      v.retitle = true;
      return ViewAction::Reload;
    }
    if (v.loadComplete && !v.totalWritten) {
      WriteTotal(v);
      v.totalWritten = true;
    }
    if (!v.loadComplete) {
      if (IsNeedingWholeFile(s)) {
        v.deferredKey = s;
        return ViewAction::Continue;
      }
      if (v.deferredKey && s != scan::Esc && s != scan::Enter) return ViewAction::Continue;
    } else if (v.deferredKey) {
      s = v.deferredKey;
      v.deferredKey = 0;
      deferred = true;
    }
    if (s == scan::J) LineJump(v, deferred);
    if (IsSearchKey(s)) {
      KeyCode next;
      if (SearchCommand(v, s, deferred, next)) {
        s = next.scan;
        shift = GetShiftState();
        deferred = false;
        continue;  // the key that dismissed the not-found line
      }
    }
    break;
  }
  if (v.lastRowIndex >= R() - 2 && HasTextArea()) {
    Movement(v, s, shift);
    WritePositionCounter(v, v.CounterNumber(), true);
    ClockTick();
  }
  if (s == scan::Esc || s == scan::Enter) return ViewAction::End;
  return ViewAction::Continue;
}

ViewAction CommandLoop(ViewState& v) {
  for (;;) {
    // A resize: the rows are formatted again for the new width.
    if (v.resized) return ViewAction::Reload;
    if (v.lastRowIndex > R() - 3 && v.barRow) PaintSpan(1, v.barRow, W(), kViewerBar);
    KeyCode key;
    std::uint8_t shift = 0;
    if (!v.loadComplete) {
      key = ContinueLoad(v);
      shift = v.keyShift;
    }
    if (v.loadComplete && !key.Any()) {
      // Right after the load the pass runs at once (the total and a
      // deferred key are due); only then does the poll wait idle.
      key = v.deferredKey || !v.totalWritten ? PollKeyNoWait() : PollKey();
      shift = GetShiftState();
    }
    if (v.resized) return ViewAction::Reload;
    ViewAction action = Dispatch(v, key, shift);
    if (action != ViewAction::Continue) return action;
  }
}

void EndView(ViewState& v) {
  v.file.Close();
  v.store.Free();
  UnhookBreakVector();
  ClockLastSecond = 0xFF;
}

}  // namespace

bool ViewState::StoreFinishedRow(std::string_view bytes) {
  if (!store.StoreRow(bytes, formatter.FinishedRowStart())) return false;
  const int count = store.StoredCount();
  if (count % kTotalEvery == 0) ShowRunningTotal(*this, count);
  if (!firstScreenShown && count > R() - 3) DrawFirstScreen(*this);
  return true;
}

int ViewState::Top() const { return side == AnchorSide::Top ? anchor : anchor - (R() - 3); }

int ViewState::CounterNumber() const {
  return side == AnchorSide::Top ? counterRow + anchor - 1 : anchor + 1 - (R() - 1 - counterRow);
}

void ViewFile(std::string_view dosPath) {
  {
    dos::File probe = dos::File::Open(dosPath);
    if (!probe.IsOpen()) return;
  }
  ViewState v;
  v.path = std::string(dosPath);
  v.encoding = GuessEncoding(dosPath);
  v.mode = ViewMode::Text;
  const std::string& tab = ViewerTabWidthOption();
  v.tabWidth = !tab.empty() && tab[0] == '1' ? 4 : 8;
  const std::string& ends = ViewerLineEndsOption();
  v.endMarks = !ends.empty() && ends[0] == '2';
  v.frame = FrameState::NotDrawn;
  // A resize draws the frame at the new size at once, and the next pass
  // loads the file again for it (rows are formatted to the screen's width).
  // Until then the rows loaded so far stand in, cut to the new width.
  ScreenLayer layer([&v] {
    v.resized = true;
    v.frame = FrameState::NotDrawn;
    DrawFrame(v);
    if (v.firstScreenShown && HasTextArea()) {
      RepaintTextArea(v);
    } else {
      for (int row = 2; row <= R() - 1; ++row) BlankRow(row);
    }
  });
  for (;;) {
    StartLoad(v);
    ViewAction action = CommandLoop(v);
    if (action == ViewAction::End) break;
    // A reload: the frame keeps its name, only the tab indicator and the
    // counters are written again; after a resize it is drawn whole.
    v.file.Close();
    v.store.Free();
    v.frame = v.resized ? FrameState::NotDrawn : v.retitle ? FrameState::TitleAgain : FrameState::TabIndicatorOnly;
    v.resized = false;
    v.retitle = false;
  }
  EndView(v);
}

}  // namespace zepra

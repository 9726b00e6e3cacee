/*
 * Plays keyboard and screen from memory by walking one queue of scripted entries. The push and
 * hold methods append at the back; KeyWaiting deals with the front entry at each poll but leaves a
 * key in place, and ReadKey then takes it off. Polling is thus what moves the script on, so a
 * shift change, pause or resize happens at a fixed poll and not at a time.
 */
#include "platform/bios/headless_console.h"

#include <cstdio>
#include <cstdlib>

namespace zepra::bios {

HeadlessConsole::HeadlessConsole(int columns, int rows) : size_{columns, rows} { ClearDisplay(columns, rows); }

void HeadlessConsole::ClearDisplay(int columns, int rows) {
  displayColumns_ = columns;
  display_.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0x0720);
  cursorRow_ = cursorColumn_ = 0;
}

void HeadlessConsole::RefreshShadow(const std::uint16_t* cells, std::size_t first, std::size_t count) {
  ++refreshes_;
  // The same index serves both arrays, so cells must point at the start of the whole screen, not
  // of the changed range. A range that runs past the display is cut off.
  for (std::size_t i = first; i < first + count && i < display_.size(); ++i) display_[i] = cells[i];
}

std::uint16_t HeadlessConsole::DisplayCell(int column0, int row0) const {
  return display_.at(static_cast<std::size_t>(row0) * static_cast<std::size_t>(displayColumns_) +
                     static_cast<std::size_t>(column0));
}

void HeadlessConsole::PushKey(std::uint8_t character, std::uint8_t scan, std::uint8_t shift) {
  script_.push_back({Entry::Key, {character, scan, shift}, 0, false});
}
void HeadlessConsole::PushTypedAhead(std::uint8_t character, std::uint8_t scan, std::uint8_t shift) {
  script_.push_back({Entry::Key, {character, scan, shift}, 0, true});
}
void HeadlessConsole::HoldShift(std::uint8_t shift) { script_.push_back({Entry::Shift, {0, 0, shift}, 0, false}); }
void HeadlessConsole::Idle(int polls) {
  // A count of zero is not queued, because KeyWaiting would still spend one poll on the entry
  // before finding it used up.
  if (polls > 0) script_.push_back({Entry::Idle, {}, polls, false});
}

void HeadlessConsole::PushResize(int columns, int rows) {
  // Both sizes travel in the polls field: 80 by 25 becomes 800025, which KeyWaiting splits by
  // division and remainder. Rows must therefore stay below 10000.
  script_.push_back({Entry::Resize, {}, columns * 10000 + rows, false});
}

bool HeadlessConsole::SizeChanged() {
  // A resize at the front of the script happens now.
  if (!script_.empty() && script_.front().kind == Entry::Resize) KeyWaiting();
  const bool changed = resized_;
  resized_ = false;
  return changed;
}

void HeadlessConsole::Exhausted() {
  // Reset before the handler runs, so the count starts again even when the handler throws.
  emptyPolls_ = 0;
  if (exhausted_) {
    exhausted_();
    return;
  }
  std::fputs("headless key script exhausted\n", stderr);
  std::abort();
}

bool HeadlessConsole::KeyWaiting() {
  if (script_.empty()) {
    shift_ = heldShift_;
    if (++emptyPolls_ >= kExhaustedPolls) Exhausted();
    return false;
  }
  emptyPolls_ = 0;
  Entry& head = script_.front();
  switch (head.kind) {
    case Entry::Key:
      // The key stays queued and shift_ is untouched until ReadKey takes it.
      return true;
    case Entry::Shift:
      heldShift_ = head.key.shift;
      script_.pop_front();
      break;
    case Entry::Idle:
      if (--head.polls <= 0) script_.pop_front();
      break;
    case Entry::Resize:
      size_ = {head.polls / 10000, head.polls % 10000};
      resized_ = true;
      script_.pop_front();
      break;
  }
  shift_ = heldShift_;
  return false;
}

BiosKey HeadlessConsole::ReadKey() {
  if (script_.empty() || script_.front().kind != Entry::Key) {
    Exhausted();
    return {};
  }
  BiosKey key = script_.front().key;
  script_.pop_front();
  shift_ = key.shift | heldShift_;
  return key;
}

void HeadlessConsole::WaitForInput(std::chrono::milliseconds timeout) {
  if (script_.empty() && timeout == kWaitForever) Exhausted();
}

void HeadlessConsole::FlushKeyboard() {
  // Only keys that were already waiting go; the rest of the script is typed
  // later.
  while (!script_.empty() && script_.front().kind == Entry::Key && script_.front().typedAhead) script_.pop_front();
}

HeadlessConsole& UseHeadlessConsole(int columns, int rows) {
  auto console = std::make_unique<HeadlessConsole>(columns, rows);
  // Taken before the move, which leaves console empty.
  HeadlessConsole& ref = *console;
  UseConsole(std::move(console));
  return ref;
}

}  // namespace zepra::bios

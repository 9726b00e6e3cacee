// Builders and screen checks for the member list tests: a headless 80x25
// console, member tables made directly, and keys scripted by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "state/archive_stack.h"
#include "state/color_scheme.h"
#include "state/program_state.h"
#include "catalog/member_table.h"
#include "catalog/reader_hooks.h"
#include "catalog/sorting.h"
#include "listui/list_screen.h"
#include "listui/messages.h"
#include "listui/list_state.h"
#include "listui/loop_state.h"
#include "platform/bios/headless_console.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"

namespace zepra::testing {

// One member row with plausible fields; withDirectory marks it as stored
// with a directory.
inline MemberEntry Member(std::string_view name, bool withDirectory = false, std::string_view size = "1234") {
  // Zeroed first, so text copied in without a terminator still ends at a zero byte wherever its
  // field has room left.
  MemberEntry e{};
  std::memcpy(e.name, name.data(), std::min<std::size_t>(name.size(), 12));
  // Longer text is cut one byte short of the field, which keeps the final zero.
  std::memcpy(e.originalSize, size.data(), std::min<std::size_t>(size.size(), sizeof e.originalSize - 1));
  std::memcpy(e.packedSize, "567", 3);
  std::memcpy(e.date, "1994-03-07", 10);
  std::memcpy(e.time, "09:05:30", 8);
  std::memcpy(e.methodHead, "a--w", 4);
  std::memcpy(e.methodTail, "-lh5-", 5);
  std::memcpy(e.crc, "1A2B    ", 8);
  // The character '0', not the number 0.
  e.tagged = '0';
  // Only the sign of a directory is wanted here: -1 stands for a member stored without one.
  e.headerOffset = withDirectory ? 22 : -1;
  return e;
}

// n members named M000.DAT, M001.DAT, ...
inline std::vector<MemberEntry> NumberedMembers(int n) {
  std::vector<MemberEntry> rows;
  for (int i = 0; i < n; ++i) {
    char name[16];
    // The number is the row's index, so a test can tell from the screen which member it sees: row
    // 25 reads M025.DAT.
    std::snprintf(name, sizeof name, "M%03d.DAT", i);
    rows.push_back(Member(name));
  }
  return rows;
}

// Key strokes as the keyboard layer reports them.
struct Stroke {
  // Zero for keys such as the arrows, which are told apart by their scan code alone.
  std::uint8_t character;
  std::uint8_t scan;
  std::uint8_t shift = 0;
};
inline Stroke Letter(char c) {
  static constexpr std::uint8_t kScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                              0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                              0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  // Upper and lower case give the same index: 'S' becomes 's', 18 places after 'a'. Only letters
  // may be passed, since anything else would miss the table.
  const int i = (c | 0x20) - 'a';
  return {static_cast<std::uint8_t>(c | 0x20), kScans[i]};
}
inline Stroke Ctrl(char c) {
  Stroke s = Letter(c);
  // Control characters lie 0x60 below the small letters, so 'd' (0x64) becomes 0x04. The scan code
  // stays that of the plain letter.
  return {static_cast<std::uint8_t>(s.character - 0x60), s.scan, kCtrlBit};
}
inline Stroke Extended(std::uint8_t scanCode, std::uint8_t shift = 0) { return {0, scanCode, shift}; }
inline const Stroke kEnter{0x0D, scan::Enter}, kEsc{0x1B, scan::Esc}, kSpace{' ', scan::Space},
    kTab{0x09, scan::Tab}, kBackSpace{0x08, scan::BackSpace}, kComma{',', scan::Comma}, kPeriod{'.', scan::Period},
    kUp = Extended(scan::Up), kDown = Extended(scan::Down), kLeft = Extended(scan::Left),
    kRight = Extended(scan::Right), kPgUp = Extended(scan::PgUp), kPgDn = Extended(scan::PgDn),
    kHome = Extended(scan::Home), kF1 = Extended(scan::F1), kF8 = Extended(scan::F8), kF9 = Extended(scan::F9);

// The program keeps its state in globals, so SetUp resets them before drawing. FakeRead stands in
// for the archive reader: it fills memberTable from archive_ and calls the same hooks.
class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests that need another screen size call this again and reassign console_, then draw the
    // screen anew.
    console_ = &bios::UseHeadlessConsole(80, 25);
    SetDefaultColors();
    startupOptions = StartupOptions{};
    archiveStack = ArchiveStack{};
    archiveStack.levelPath[0] = "C:\\WORK\\TEST.LZH";
    sortMode = kSortNone;
    loopState = LoopState{};
    memberTable = MemberTable{};
    listState = ListState{};
    DrawListScreen();
    InstallListScreenHooks();
  }

  // The hooks are global too; clearing them keeps one test's hooks from running in the next.
  void TearDown() override { readerHooks = ReaderHooks{}; }

  // The rows the fake reader hands out on every read.
  virtual void UseMembers(std::vector<MemberEntry> rows, std::int32_t archiveSize = 4096) {
    // Only stores the rows; memberTable changes at the next FakeRead.
    archive_ = std::move(rows);
    archiveSize_ = archiveSize;
  }

  // The order matters: rows and count are in place before the list bottom is set from the count,
  // and sorting comes last, over the filled table. The rows must fit in memberTable.entries.
  std::int16_t FakeRead() {
    if (readerHooks.beginRead) readerHooks.beginRead();
    ++reads_;
    const int n = static_cast<int>(archive_.size());
    for (int i = 0; i < n; ++i) memberTable.entries[static_cast<std::size_t>(i)] = archive_[static_cast<std::size_t>(i)];
    memberTable.count = static_cast<std::int16_t>(n);
    memberTable.archiveSize = archiveSize_;
    if (readerHooks.placeListBottom) readerHooks.placeListBottom(n);
    SortMembers(n, memberTable, sortMode);
    return static_cast<std::int16_t>(n);
  }

  // The list as the load step leaves it, without the key loop.
  void ShowList(std::vector<MemberEntry> rows, ArchiveKind kind = ArchiveKind::Lzh) {
    UseMembers(std::move(rows));
    loopState.kind = kind;
    const std::int16_t n = FakeRead();
    loopState.memberCount = n;
    // A default position puts the cursor at the start of the list.
    RestorePosition(n, SavedPosition{});
    DrawPage(n);
    // This is a toggle, so ShowList leaves the bar on. A test that moves the cursor by
    // RestorePosition must switch it off first and on again after DrawPage.
    ToggleCursorBar();
  }

  void Press(std::initializer_list<Stroke> strokes) {
    // Keys join the queue in order, so this works before a box opens and from inside an exhausted
    // handler.
    for (const Stroke& s : strokes) console_->PushKey(s.character, s.scan, s.shift);
  }

  // What the display shows (1-based column and row, ColumnOffset 0).
  std::string Text(int column, int row, int length) const {
    std::string out;
    // DisplayCell counts from 0 and holds the character in the low byte and the attribute in the
    // high byte.
    for (int i = 0; i < length; ++i) out += static_cast<char>(console_->DisplayCell(column - 1 + i, row - 1) & 0xFF);
    return out;
  }
  std::uint8_t Attr(int column, int row) const {
    return static_cast<std::uint8_t>(console_->DisplayCell(column - 1, row - 1) >> 8);
  }
  // Holds attributes as well as characters, so comparing two snapshots also catches a change of
  // colour alone.
  std::vector<std::uint16_t> Snapshot() const { return console_->Display(); }

  bios::HeadlessConsole* console_ = nullptr;
  std::vector<MemberEntry> archive_;
  std::int64_t archiveSize_ = 0;
  // Counts every FakeRead, including the one made by ShowList.
  int reads_ = 0;
};

}  // namespace zepra::testing

// Whole-screen tests on the headless console: set up the screen, script the
// keys, read what a person would see.
//
//   zepra::testing::HeadlessScreen screen;          // 80x25, scheme palette
//   screen.Keys({keys::Down, keys::Enter});
//   screen.Type("README");
//   EXPECT_TRUE(screen.HasText(3, 5, "*", colorScheme.tagMark));
//   EXPECT_EQ(screen.RowText(1).substr(0, 5), " ZEPR");
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "state/color_scheme.h"
#include "platform/bios/headless_console.h"
#include "platform/bios/keys_table.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"

namespace zepra::testing {

// A key with the shift state it is struck with.
struct ScriptedKey {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  std::uint8_t shift = 0;
};

namespace keys {
inline ScriptedKey Named(bios::NamedKey key, std::uint8_t shift = 0) {
  bios::BiosKey k = bios::KeyForNamed(key, shift);
  return {k.character, k.scan, k.shift};
}
// A character key as typed (upper case and shifted symbols carry Shift).
inline ScriptedKey Char(char c) {
  bios::BiosKey k = bios::KeyForByte(static_cast<std::uint8_t>(c));
  return {k.character, k.scan, k.shift};
}
// Ctrl with a letter: the control character, the letter's scan code, Ctrl.
inline ScriptedKey Ctrl(char letter) {
  bios::BiosKey k = bios::KeyForCharacter(static_cast<std::uint8_t>(letter), kCtrlBit);
  return {k.character, k.scan, k.shift};
}
inline ScriptedKey Alt(char letter) {
  bios::BiosKey k = bios::KeyForCharacter(static_cast<std::uint8_t>(letter), kAltBit);
  return {k.character, k.scan, k.shift};
}
inline const ScriptedKey Esc = Named(bios::NamedKey::Esc), Enter = Named(bios::NamedKey::Enter),
                         Tab = Named(bios::NamedKey::Tab), BackSpace = Named(bios::NamedKey::BackSpace),
                         Space = Named(bios::NamedKey::Space), Up = Named(bios::NamedKey::Up),
                         Down = Named(bios::NamedKey::Down), Left = Named(bios::NamedKey::Left),
                         Right = Named(bios::NamedKey::Right), Home = Named(bios::NamedKey::Home),
                         End = Named(bios::NamedKey::End), PgUp = Named(bios::NamedKey::PgUp),
                         PgDn = Named(bios::NamedKey::PgDn), Ins = Named(bios::NamedKey::Ins),
                         Del = Named(bios::NamedKey::Del), CtrlHome = Named(bios::NamedKey::Home, kCtrlBit),
                         F1 = Named(bios::NamedKey::F1), F2 = Named(bios::NamedKey::F2),
                         F3 = Named(bios::NamedKey::F3), F4 = Named(bios::NamedKey::F4),
                         F5 = Named(bios::NamedKey::F5), F6 = Named(bios::NamedKey::F6),
                         F7 = Named(bios::NamedKey::F7), F8 = Named(bios::NamedKey::F8),
                         F9 = Named(bios::NamedKey::F9), F10 = Named(bios::NamedKey::F10);
inline ScriptedKey Shifted(ScriptedKey key) {
  key.shift |= kLeftShift;
  return key;
}
}  // namespace keys

class HeadlessScreen {
 public:
  // Selects a new headless console of that size and sets the screen up as
  // the program's own display (ScreenInitSchemePalette, hidden cursor), or
  // with the default palette (ScreenInit).
  explicit HeadlessScreen(int columns = 80, int rows = 25, bool schemePalette = true)
      : console_(bios::UseHeadlessConsole(columns, rows)) {
    if (schemePalette) {
      ScreenInitSchemePalette();
      HideCursor();
    } else {
      ScreenInit();
    }
  }

  bios::HeadlessConsole& Console() { return console_; }

  // Script.
  void Key(const ScriptedKey& key) { console_.PushKey(key.character, key.scan, key.shift); }
  void Keys(std::initializer_list<ScriptedKey> keys) {
    for (const ScriptedKey& key : keys) Key(key);
  }
  // Every byte of text as a key (code page 932 bytes with scan code 0).
  void Type(std::string_view text) {
    for (char c : text) Key(keys::Char(c));
  }
  void HoldShift(std::uint8_t shift = kLeftShift) { console_.HoldShift(shift); }
  void ReleaseShift() { console_.HoldShift(0); }
  void Idle(int polls = 1) { console_.Idle(polls); }
  void SetClock(int year, int month, int day, int hours, int minutes, int seconds) {
    console_.SetClock(year, month, day, hours, minutes, seconds);
  }

  // The cell buffer, 1-based as the program addresses it.
  static char CharAt(int column, int row) { return textScreen.CharAt(column, row); }
  static std::uint8_t AttrAt(int column, int row) { return textScreen.AttrAt(column, row); }
  // The bytes of a whole row (Columns of them).
  static std::string RowText(int row) { return Text(1, row, textScreen.Columns); }
  static std::string Text(int column, int row, int length) {
    std::string text;
    for (int i = 0; i < length && column + i <= textScreen.Columns; ++i) text += CharAt(column + i, row);
    return text;
  }
  // text at (column, row), every cell of it in attribute when one is given.
  static ::testing::AssertionResult HasText(int column, int row, std::string_view text, int attribute = -1) {
    const std::string shown = Text(column, row, static_cast<int>(text.size()));
    if (shown != text) {
      return ::testing::AssertionFailure() << "at (" << column << ", " << row << ") the screen shows \"" << shown
                                           << "\", not \"" << text << "\"";
    }
    if (attribute >= 0) {
      for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        if (AttrAt(column + i, row) != attribute) {
          return ::testing::AssertionFailure()
                 << "at (" << column + i << ", " << row << ") the attribute is 0x" << std::hex
                 << int{AttrAt(column + i, row)} << ", not 0x" << attribute;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  // What the display shows (refreshed cells) at (column, row), 1-based.
  std::uint16_t Shown(int column, int row) const { return console_.DisplayCell(column - 1, row - 1); }

 private:
  bios::HeadlessConsole& console_;
};

// The same as a non-fatal expectation (reports the helper's line).
inline void ExpectText(int column, int row, std::string_view text, int attribute = -1) {
  EXPECT_TRUE(HeadlessScreen::HasText(column, row, text, attribute));
}

}  // namespace zepra::testing

/*
 * Feeds raw terminal bytes to a KeyDecoder and checks the KeyEvent list it fills. A table pairs
 * byte strings with the one keystroke each must give, and a single test runs all its rows. The
 * other tests hold what a one-key row cannot show: text that becomes several bytes, a lone Esc
 * that waits for Timeout, several keys in one read, modifier state kept between events, terminal
 * replies and added sequences. Feed appends to the caller's vector, so tests that keep one decoder
 * count events across calls or clear the vector between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios/keys_decoder.h"
#include "platform/bios/key_codes.h"

namespace zepra::bios {
namespace {

// The member order must match the braces in the table: character, scan code, shift bits. The
// character is 0 where the key gives a scan code alone, as for the arrows.
struct Expected {
  std::uint8_t character, scan, shift;
};

// A fresh decoder for each call keeps half-read sequences and held modifiers from passing between
// inputs. Timeout comes after the bytes because a trailing Esc stays pending until then; without
// it the "\x1B" row would give no event.
std::vector<KeyEvent> Decode(std::string_view bytes, bool timeout = true) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  decoder.Feed(bytes, events);
  if (timeout) decoder.Timeout(events);
  return events;
}

// The terminal name is just a label for failure messages. The decoder is never told it, so one and
// the same decoder setup has to satisfy the rows of all terminals together.
struct Case {
  const char* terminal;
  std::string bytes;
  Expected key;
};

// What the terminals send, and the BIOS keystroke it stands for.
const Case kCases[] = {
    // Plain keys and control bytes.
    {"any", "a", {'a', scan::A, 0}},
    {"any", "A", {'A', scan::A, kLeftShift}},
    {"any", "1", {'1', scan::Key1, 0}},
    {"any", "!", {'!', scan::Key1, kLeftShift}},
    {"any", " ", {' ', scan::Space, 0}},
    {"any", "\r", {0x0D, scan::Enter, 0}},
    {"any", "\t", {0x09, scan::Tab, 0}},
    {"any", "\x7F", {0x08, scan::BackSpace, 0}},
    {"any", "\x08", {0x08, scan::H, kCtrlBit}},  // Ctrl+H, not BackSpace
    {"any", "\x1B", {0x1B, scan::Esc, 0}},
    // WordStar aliases: the control character with the letter's scan code.
    {"any", "\x05", {0x05, scan::E, kCtrlBit}},
    {"any", "\x18", {0x18, scan::X, kCtrlBit}},
    {"any", "\x13", {0x13, scan::S, kCtrlBit}},
    {"any", "\x04", {0x04, scan::D, kCtrlBit}},
    {"any", "\x12", {0x12, scan::R, kCtrlBit}},
    {"any", "\x03", {0x03, scan::C, kCtrlBit}},
    // Alt from an Esc prefix.
    {"any", "\x1Bx", {0, scan::X, kAltBit}},
    {"any", "\x1B\x1B[A", {0, 0x98, kAltBit}},
    // xterm, normal and application cursor mode.
    {"xterm", "\x1B[A", {0, scan::Up, 0}},
    {"xterm", "\x1BOB", {0, scan::Down, 0}},
    {"xterm", "\x1B[D", {0, scan::Left, 0}},
    {"xterm", "\x1BOC", {0, scan::Right, 0}},
    {"xterm", "\x1B[H", {0, scan::Home, 0}},
    {"xterm", "\x1B[F", {0, scan::End, 0}},
    {"xterm", "\x1B[5~", {0, scan::PgUp, 0}},
    {"xterm", "\x1B[6~", {0, scan::PgDn, 0}},
    {"xterm", "\x1B[2~", {0, scan::Ins, 0}},
    {"xterm", "\x1B[3~", {0, scan::Del, 0}},
    {"xterm", "\x1BOP", {0, scan::F1, 0}},
    {"xterm", "\x1BOR", {0, scan::F3, 0}},
    {"xterm", "\x1B[15~", {0, scan::F5, 0}},
    {"xterm", "\x1B[21~", {0, scan::F10, 0}},
    {"xterm", "\x1B[1;2A", {0, scan::Up, kLeftShift}},
    {"xterm", "\x1B[1;2B", {0, scan::Down, kLeftShift}},
    {"xterm", "\x1B[1;5H", {0, scan::CtrlHome, kCtrlBit}},
    {"xterm", "\x1B[1;2P", {0, 0x54, kLeftShift}},  // Shift+F1
    {"xterm", "\x1B[1;3A", {0, 0x98, kAltBit}},
    {"xterm", "\x1B[Z", {0, scan::Tab, kLeftShift}},
    {"xterm", "\x1B[27;5;9~", {0, 0x94, kCtrlBit}},  // modifyOtherKeys Ctrl+Tab
    {"xterm", "\x1BOq", {'1', 0x4F, 0}},           // keypad 1, application keypad
    {"xterm", "\x1BOM", {0x0D, scan::Enter, 0}},
    // tmux (TERM=screen / tmux-256color).
    {"tmux", "\x1B[1~", {0, scan::Home, 0}},
    {"tmux", "\x1B[4~", {0, scan::End, 0}},
    {"tmux", "\x1BOA", {0, scan::Up, 0}},
    {"tmux", "\x1B[1;2D", {0, scan::Left, kLeftShift}},
    {"tmux", "\x1B[1;5~", {0, scan::CtrlHome, kCtrlBit}},
    {"tmux", "\x1B[105;5u", {0x09, scan::I, kCtrlBit}},  // extended keys, CSI u form
    // Linux console and rxvt.
    {"linux", "\x1B[[A", {0, scan::F1, 0}},
    {"rxvt", "\x1B[a", {0, scan::Up, kLeftShift}},
    {"rxvt", "\x1BOd", {0, 0x73, kCtrlBit}},
    // kitty keyboard protocol (flags 31).
    {"kitty", "\x1B[27u", {0x1B, scan::Esc, 0}},
    {"kitty", "\x1B[13u", {0x0D, scan::Enter, 0}},
    {"kitty", "\x1B[13;2u", {0x0D, scan::Enter, kLeftShift}},
    {"kitty", "\x1B[9u", {0x09, scan::Tab, 0}},
    {"kitty", "\x1B[127u", {0x08, scan::BackSpace, 0}},
    {"kitty", "\x1B[97;;97u", {'a', scan::A, 0}},
    {"kitty", "\x1B[97:65;2;65u", {'A', scan::A, kLeftShift}},
    {"kitty", "\x1B[49:33;2;33u", {'!', scan::Key1, kLeftShift}},
    {"kitty", "\x1B[104;5u", {0x08, scan::H, kCtrlBit}},
    {"kitty", "\x1B[101;5u", {0x05, scan::E, kCtrlBit}},
    {"kitty", "\x1B[120;3u", {0, scan::X, kAltBit}},
    {"kitty", "\x1B[1;1:1A", {0, scan::Up, 0}},
    {"kitty", "\x1B[1;2:2B", {0, scan::Down, kLeftShift}},  // a repeat counts
    {"kitty", "\x1B[1;5:1H", {0, scan::CtrlHome, kCtrlBit}},
    {"kitty", "\x1BOP", {0, scan::F1, 0}},
    {"kitty", "\x1B[21~", {0, scan::F10, 0}},
    {"kitty", "\x1B[57400u", {'1', 0x4F, 0}},  // keypad 1
    {"kitty", "\x1B[57414u", {0x0D, scan::Enter, 0}},
    {"kitty", "\x1B[32;;32u", {' ', scan::Space, 0}},
};

TEST(KeyDecoder, TerminalSequencesGiveBiosKeys) {
  for (const Case& c : kCases) {
    // PrintToString escapes the control bytes, so a failure message does not itself send sequences
    // to the terminal showing it.
    SCOPED_TRACE(std::string(c.terminal) + " sequence, escaped: " +
                 ::testing::PrintToString(c.bytes));
    const std::vector<KeyEvent> events = Decode(c.bytes);
    // Exactly one event also catches a sequence recognised too early: if "\x1B[15~" ended at the
    // 5, the "~" would arrive as a second key. The assertion guards the events[0] accesses below.
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].kind, KeyEvent::Key);
    EXPECT_EQ(events[0].key.character, c.key.character);
    EXPECT_EQ(events[0].key.scan, c.key.scan);
    EXPECT_EQ(events[0].key.shift, c.key.shift);
  }
}

TEST(KeyDecoder, JapaneseTextBecomesCodePage932Bytes) {
  // 漢ｱ typed through an input method arrives as UTF-8.
  const std::vector<KeyEvent> events = Decode("\xE6\xBC\xA2\xEF\xBD\xB1");
  // The first character gives a lead and a trail byte (8Ah BFh), the half-width kana one byte
  // (B1h), hence three events for two characters.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].key.character, 0x8A);
  EXPECT_EQ(events[1].key.character, 0xBF);
  EXPECT_EQ(events[2].key.character, 0xB1);
  // No key position is known for text from an input method, so the scan code is 0.
  for (const KeyEvent& e : events) EXPECT_EQ(e.key.scan, 0);
  // kitty: the text field carries the character.
  const std::vector<KeyEvent> kitty = Decode("\x1B[12354;;12354u");  // あ
  // 12354 is U+3042, which code page 932 writes as 82h A0h: one kitty report, two events.
  ASSERT_EQ(kitty.size(), 2u);
  EXPECT_EQ(kitty[0].key.character, 0x82);
  EXPECT_EQ(kitty[1].key.character, 0xA0);
}

TEST(KeyDecoder, ALoneEscWaitsOnlyForTheTimeout) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  decoder.Feed("\x1B", events);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("[", events);  // the rest of a sequence arriving late
  decoder.Feed("B", events);
  // Three separate Feed calls give one Down key, so the decoder carries the unfinished sequence
  // from call to call.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key.scan, scan::Down);
  decoder.Feed("\x1B", events);
  decoder.Timeout(events);
  // The vector still holds the Down key, so the Esc released by Timeout is the second event.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].key.scan, scan::Esc);
  EXPECT_FALSE(decoder.Pending());
}

// An Esc prefix normally means Alt, as in the table row "\x1B\x1B[A". With nothing after the
// second Esc both must come out as plain keys, with no Alt bit.
TEST(KeyDecoder, EscPressedTwiceGivesTwoEscKeys) {
  const std::vector<KeyEvent> events = Decode("\x1B\x1B", true);
  ASSERT_EQ(events.size(), 2u);
  for (const KeyEvent& e : events) {
    EXPECT_EQ(e.key.scan, scan::Esc);
    EXPECT_EQ(e.key.shift, 0);
  }
}

TEST(KeyDecoder, SeveralKeysInOneRead) {
  const std::vector<KeyEvent> events = Decode("ab\x1B[A\r\x1BOP");
  // The five are a, b, Up, Enter and F1. The bytes of one read must be split where each sequence
  // ends, so the indexes below also check the order.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[2].key.scan, scan::Up);
  EXPECT_EQ(events[3].key.scan, scan::Enter);
  EXPECT_EQ(events[4].key.scan, scan::F1);
}

TEST(KeyDecoder, KittyModifierKeysAloneChangeTheHeldState) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  decoder.Feed("\x1B[57441;2u", events);  // left Shift down
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, KeyEvent::Modifiers);
  EXPECT_EQ(events[0].held, kLeftShift);
  decoder.Feed("\x1B[57447;2u", events);  // right Shift down
  // The report's modifier field says just "Shift" (2 is 1 plus the Shift bit), not which side.
  // Both bits appear because the decoder remembers the left key from the event before.
  EXPECT_EQ(events.back().held, kLeftShift | kRightShift);
  // The suffix ":3" marks a release. The first report still carries Shift because the right key is
  // down; the second carries 1, no modifiers.
  decoder.Feed("\x1B[57441;2:3u\x1B[57447;1:3u", events);  // both up
  EXPECT_EQ(events.back().held, 0);
  // Key releases are no keystrokes.
  events.clear();
  decoder.Feed("\x1B[97;1:3u\x1B[1;1:3A", events);
  EXPECT_TRUE(events.empty());
}

TEST(KeyDecoder, RepliesToTheStartUpQuery) {
  // The "?" after the bracket sets these replies apart from key reports with the same final "u".
  // Each must become an event of its own kind, not a keystroke.
  const std::vector<KeyEvent> kitty = Decode("\x1B[?0u\x1B[?62;22c");
  ASSERT_EQ(kitty.size(), 2u);
  EXPECT_EQ(kitty[0].kind, KeyEvent::KittyFlags);
  EXPECT_EQ(kitty[1].kind, KeyEvent::DeviceReply);
}

TEST(KeyDecoder, TerminfoSequencesAreKnownToo) {
  KeyDecoder decoder;
  // No row of the table above uses this sequence, so the F9 below comes from the registration.
  decoder.AddSequence("\x1B[192z", NamedKey::F9);
  std::vector<KeyEvent> events;
  decoder.Feed("\x1B[192z", events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key.scan, scan::F9);
}

}  // namespace
}  // namespace zepra::bios

/*
 * Turns bytes, characters and named keys into the character, scan code and shift flags of a
 * BiosKey, using constant tables only. One table of key pairs is expanded at compile time into an
 * array indexed by ASCII code, which the byte and character lookups share. Character lookup starts
 * from the byte lookup and then replaces the result where Ctrl or Alt changes it. Named keys take
 * a separate path, through a table with one row per key and one column per modifier. Nothing is
 * modified at run time, so calls may come in any order.
 */
#include "platform/bios/keys_table.h"

#include <array>

namespace zepra::bios {
namespace {

// Scan codes of the typewriter keys, US layout, by the character they give
// without and with Shift.
struct TypewriterKey {
  char plain, shifted;
  std::uint8_t scan;
};
// The 47 character pairs and Space cover 20h to 7Eh exactly once, so every printable ASCII
// character finds a scan code.
constexpr TypewriterKey kTypewriter[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D}, {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12},
    {'r', 'R', 0x13}, {'t', 'T', 0x14}, {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19}, {'[', '{', 0x1A}, {']', '}', 0x1B}, {'a', 'A', 0x1E},
    {'s', 'S', 0x1F}, {'d', 'D', 0x20}, {'f', 'F', 0x21}, {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25}, {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28},
    {'`', '~', 0x29}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30}, {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35}, {' ', ' ', 0x39},
};

// The default, scan 0, means that no typewriter key carries the character.
struct ScanEntry {
  std::uint8_t scan = 0;
  bool shifted = false;
};

// Inverts the key list into one entry per ASCII code. For example, the pair a/A with scan 1Eh
// fills 'A' as {1Eh, shifted} and 'a' as {1Eh, unshifted}. Control codes and 7Fh are not in the
// list and keep scan 0.
constexpr std::array<ScanEntry, 128> MakeAsciiScans() {
  std::array<ScanEntry, 128> table{};
  for (const TypewriterKey& k : kTypewriter) {
    // Space gives the same character with and without Shift, so the comparison keeps it from being
    // marked as shifted.
    table[static_cast<unsigned char>(k.shifted)] = {k.scan, k.shifted != k.plain};
    table[static_cast<unsigned char>(k.plain)] = {k.scan, false};
  }
  return table;
}
constexpr std::array<ScanEntry, 128> kAsciiScans = MakeAsciiScans();

// Control bytes that are not simply Ctrl with a letter.
struct ControlByte {
  std::uint8_t byte;
  BiosKey key;
};
// Searched before the Ctrl+letter rule in KeyForByte, so 09h, 0Dh and 1Bh come out as Tab, Enter
// and Esc.
constexpr ControlByte kControlBytes[] = {
    {0x00, {0x00, 0x03, kCtrlFlag}},  // Ctrl+@ (Ctrl+2, Ctrl+Space)
    {0x09, {0x09, 0x0F, 0}},          // Tab (Ctrl+I cannot be told from it)
    {0x0D, {0x0D, 0x1C, 0}},          // Enter (Ctrl+M likewise)
    {0x1B, {0x1B, 0x01, 0}},          // Esc (Ctrl+[ likewise)
    {0x1C, {0x1C, 0x2B, kCtrlFlag}},  // Ctrl+Backslash
    {0x1D, {0x1D, 0x1B, kCtrlFlag}},  // Ctrl+]
    {0x1E, {0x1E, 0x07, kCtrlFlag}},  // Ctrl+^
    {0x1F, {0x1F, 0x0C, kCtrlFlag}},  // Ctrl+_
    {0x7F, {0x08, 0x0E, 0}},          // BackSpace
};

// Named keys: {character, scan} plain, with Shift, with Ctrl, with Alt.
struct NamedRow {
  NamedKey key;
  // The first index is the modifier column, the second picks the character (0) or the scan code
  // (1).
  std::array<std::array<std::uint8_t, 2>, 4> codes;
};
// Rows must stand in the order of the NamedKey enumerators, because KeyForNamed uses the
// enumerator's value as the row index.
constexpr NamedRow kNamed[] = {
    {NamedKey::Up, {{{0, 0x48}, {0, 0x48}, {0, 0x8D}, {0, 0x98}}}},
    {NamedKey::Down, {{{0, 0x50}, {0, 0x50}, {0, 0x91}, {0, 0xA0}}}},
    {NamedKey::Left, {{{0, 0x4B}, {0, 0x4B}, {0, 0x73}, {0, 0x9B}}}},
    {NamedKey::Right, {{{0, 0x4D}, {0, 0x4D}, {0, 0x74}, {0, 0x9D}}}},
    {NamedKey::Home, {{{0, 0x47}, {0, 0x47}, {0, 0x77}, {0, 0x97}}}},
    {NamedKey::End, {{{0, 0x4F}, {0, 0x4F}, {0, 0x75}, {0, 0x9F}}}},
    {NamedKey::PgUp, {{{0, 0x49}, {0, 0x49}, {0, 0x84}, {0, 0x99}}}},
    {NamedKey::PgDn, {{{0, 0x51}, {0, 0x51}, {0, 0x76}, {0, 0xA1}}}},
    {NamedKey::Ins, {{{0, 0x52}, {0, 0x52}, {0, 0x92}, {0, 0xA2}}}},
    {NamedKey::Del, {{{0, 0x53}, {0, 0x53}, {0, 0x93}, {0, 0xA3}}}},
    {NamedKey::F1, {{{0, 0x3B}, {0, 0x54}, {0, 0x5E}, {0, 0x68}}}},
    {NamedKey::F2, {{{0, 0x3C}, {0, 0x55}, {0, 0x5F}, {0, 0x69}}}},
    {NamedKey::F3, {{{0, 0x3D}, {0, 0x56}, {0, 0x60}, {0, 0x6A}}}},
    {NamedKey::F4, {{{0, 0x3E}, {0, 0x57}, {0, 0x61}, {0, 0x6B}}}},
    {NamedKey::F5, {{{0, 0x3F}, {0, 0x58}, {0, 0x62}, {0, 0x6C}}}},
    {NamedKey::F6, {{{0, 0x40}, {0, 0x59}, {0, 0x63}, {0, 0x6D}}}},
    {NamedKey::F7, {{{0, 0x41}, {0, 0x5A}, {0, 0x64}, {0, 0x6E}}}},
    {NamedKey::F8, {{{0, 0x42}, {0, 0x5B}, {0, 0x65}, {0, 0x6F}}}},
    {NamedKey::F9, {{{0, 0x43}, {0, 0x5C}, {0, 0x66}, {0, 0x70}}}},
    {NamedKey::F10, {{{0, 0x44}, {0, 0x5D}, {0, 0x67}, {0, 0x71}}}},
    {NamedKey::F11, {{{0, 0x85}, {0, 0x87}, {0, 0x89}, {0, 0x8B}}}},
    {NamedKey::F12, {{{0, 0x86}, {0, 0x88}, {0, 0x8A}, {0, 0x8C}}}},
    {NamedKey::Esc, {{{0x1B, 0x01}, {0x1B, 0x01}, {0x1B, 0x01}, {0, 0x01}}}},
    {NamedKey::Enter, {{{0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0, 0x1C}}}},
    {NamedKey::Tab, {{{0x09, 0x0F}, {0, 0x0F}, {0, 0x94}, {0, 0xA5}}}},
    {NamedKey::BackSpace, {{{0x08, 0x0E}, {0x08, 0x0E}, {0x7F, 0x0E}, {0, 0x0E}}}},
    {NamedKey::Space, {{{0x20, 0x39}, {0x20, 0x39}, {0x20, 0x39}, {0x20, 0x39}}}},
    // The keypad with NumLock on: the digit with the keypad key's scan code.
    {NamedKey::Keypad0, {{{'0', 0x52}, {'0', 0x52}, {0, 0x92}, {0, 0x52}}}},
    {NamedKey::Keypad1, {{{'1', 0x4F}, {'1', 0x4F}, {0, 0x75}, {0, 0x4F}}}},
    {NamedKey::Keypad2, {{{'2', 0x50}, {'2', 0x50}, {0, 0x91}, {0, 0x50}}}},
    {NamedKey::Keypad3, {{{'3', 0x51}, {'3', 0x51}, {0, 0x76}, {0, 0x51}}}},
    {NamedKey::Keypad4, {{{'4', 0x4B}, {'4', 0x4B}, {0, 0x73}, {0, 0x4B}}}},
    {NamedKey::Keypad5, {{{'5', 0x4C}, {'5', 0x4C}, {0, 0x8F}, {0, 0x4C}}}},
    {NamedKey::Keypad6, {{{'6', 0x4D}, {'6', 0x4D}, {0, 0x74}, {0, 0x4D}}}},
    {NamedKey::Keypad7, {{{'7', 0x47}, {'7', 0x47}, {0, 0x77}, {0, 0x47}}}},
    {NamedKey::Keypad8, {{{'8', 0x48}, {'8', 0x48}, {0, 0x8D}, {0, 0x48}}}},
    {NamedKey::Keypad9, {{{'9', 0x49}, {'9', 0x49}, {0, 0x84}, {0, 0x49}}}},
    {NamedKey::KeypadPeriod, {{{'.', 0x53}, {'.', 0x53}, {0, 0x93}, {0, 0x53}}}},
    {NamedKey::KeypadEnter, {{{0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0, 0x1C}}}},
    {NamedKey::KeypadPlus, {{{'+', 0x4E}, {'+', 0x4E}, {0, 0x90}, {0, 0x4E}}}},
    {NamedKey::KeypadMinus, {{{'-', 0x4A}, {'-', 0x4A}, {0, 0x8E}, {0, 0x4A}}}},
    {NamedKey::KeypadStar, {{{'*', 0x37}, {'*', 0x37}, {0, 0x96}, {0, 0x37}}}},
    {NamedKey::KeypadSlash, {{{'/', 0x35}, {'/', 0x35}, {0, 0x95}, {0, 0x35}}}},
};
// Catches a row missing or added against the enum, but not two rows swapped: the order has to be
// kept by hand.
static_assert(sizeof kNamed / sizeof kNamed[0] == static_cast<std::size_t>(NamedKey::Count));

}  // namespace

std::uint8_t ScanForCharacter(std::uint8_t character) {
  // The table ends at 7Fh; the test keeps higher bytes from indexing past it.
  return character < 128 ? kAsciiScans[character].scan : 0;
}

BiosKey KeyForByte(std::uint8_t byte) {
  for (const ControlByte& c : kControlBytes)
    if (c.byte == byte) return c.key;
  if (byte >= 0x01 && byte <= 0x1A) {
    // Bytes 01h to 1Ah map to 'a' to 'z': 03h gives 'c', so the result is character 03h, scan 2Eh,
    // with the Ctrl flag.
    return {byte, ScanForCharacter(static_cast<std::uint8_t>('a' + byte - 1)), kCtrlFlag};
  }
  if (byte < 128) {
    // Only 20h to 7Eh get here, the control bytes having returned above. 'A' gives scan 1Eh with
    // the Shift flag.
    const ScanEntry e = kAsciiScans[byte];
    return {byte, e.scan, e.shifted ? kShiftFlag : std::uint8_t{0}};
  }
  return {byte, 0, 0};
}

BiosKey KeyForNamed(NamedKey key, std::uint8_t flags) {
  // The key must be below NamedKey::Count; the index is not checked.
  const NamedRow& row = kNamed[static_cast<std::size_t>(key)];
  // With several modifiers held, Alt wins over Ctrl and Ctrl over Shift: Ctrl+Alt+Home takes the
  // Alt column, scan 97h. The mask 03h accepts either Shift bit.
  const int column = (flags & kAltFlag) ? 3 : (flags & kCtrlFlag) ? 2 : (flags & 0x03) ? 1 : 0;
  return {row.codes[column][0], row.codes[column][1], flags};
}

BiosKey KeyForCharacter(std::uint8_t character, std::uint8_t flags) {
  // Supplies the answer for whatever the modifiers below leave alone, such as control bytes, bytes
  // from 80h up, and Ctrl with a digit.
  BiosKey key = KeyForByte(character);
  const std::uint8_t scan = ScanForCharacter(character);
  if (character >= 0x20 && character < 0x7F) {
    if (flags & kAltFlag) {
      // Alt with the digit row has its own codes (78h-83h).
      std::uint8_t altScan = scan;
      // Scans 02h to 0Dh are the keys 1 to =, so Alt+1 becomes 02h + 76h = 78h and Alt+= becomes
      // 83h.
      if (scan >= 0x02 && scan <= 0x0D) altScan = static_cast<std::uint8_t>(scan + 0x76);
      key = {0, altScan, 0};
    } else if (flags & kCtrlFlag) {
      // Setting bit 20h folds upper case to lower. Symbols moved by it still miss the letter
      // range: '@' becomes '`' and '[' becomes '{'.
      const std::uint8_t lower = static_cast<std::uint8_t>(character | 0x20);
      // The low five bits of a letter are its control code: 'C' folds to 63h and gives 03h, with
      // scan 2Eh.
      if (lower >= 'a' && lower <= 'z') key = {static_cast<std::uint8_t>(lower & 0x1F), scan, 0};
    }
  }
  // Merged rather than assigned, so a plain 'A' passed with no flags keeps the Shift that
  // KeyForByte found.
  key.shift = static_cast<std::uint8_t>(key.shift | flags);
  return key;
}

}  // namespace zepra::bios

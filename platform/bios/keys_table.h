// Key translation data: what the keyboard BIOS would report for a character
// typed on a US-layout PC keyboard, for Ctrl and Alt with a key, and for the
// extended keys under each modifier.
#pragma once

#include <cstdint>

#include "platform/bios/video_bios.h"

namespace zepra::bios {

constexpr std::uint8_t kShiftFlag = 0x02, kCtrlFlag = 0x04, kAltFlag = 0x08;  // left Shift stands for either

// A typed byte as the BIOS gives it: printable ASCII with its key's scan code
// (and Shift for upper case and shifted symbols), control bytes as Ctrl with
// their letter (08h is Ctrl+H, 09h Tab, 0Dh Enter, 1Bh Esc, 7Fh BackSpace).
// Bytes from 80h up (code page 932 text) have scan code 0.
BiosKey KeyForByte(std::uint8_t byte);

// The scan code of the key that carries a character (letters either case),
// 0 when there is none.
std::uint8_t ScanForCharacter(std::uint8_t character);

// Keys beyond the typewriter block.
enum class NamedKey : std::uint8_t {
  Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Esc, Enter, Tab, BackSpace, Space,
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  KeypadPeriod, KeypadEnter, KeypadPlus, KeypadMinus, KeypadStar, KeypadSlash,
  Count
};

// The BIOS key for a named key under the shift flags (kShiftFlag, kCtrlFlag,
// kAltFlag combined): for example Ctrl+Home gives scan 77h, Shift+F1 54h,
// Shift+Tab character 0 scan 0Fh. The result's shift field is the flags.
BiosKey KeyForNamed(NamedKey key, std::uint8_t flags);

// A character key under modifiers: Ctrl+letter is the control character
// with the letter's scan code, Alt+key character 0 with the key's scan code.
BiosKey KeyForCharacter(std::uint8_t character, std::uint8_t flags);

}  // namespace zepra::bios

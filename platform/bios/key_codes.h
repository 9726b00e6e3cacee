// What the keyboard BIOS reports: a key as character and scan code, and the
// shift-state bits.
#pragma once

#include <cstdint>

namespace zepra {

struct KeyCode {
  std::uint8_t character = 0;  // 0 for an extended key
  std::uint8_t scan = 0;       // character 0 and scan 0: no key
  bool Any() const { return character != 0 || scan != 0; }
};

// Shift-state bits.
constexpr std::uint8_t kRightShift = 0x01, kLeftShift = 0x02, kShiftBits = 0x03, kCtrlBit = 0x04,
                       kAltBit = 0x08;

// Scan codes the program compares.
namespace scan {
constexpr std::uint8_t Esc = 0x01, Key1 = 0x02, Key9 = 0x0A, Key0 = 0x0B, BackSpace = 0x0E, Tab = 0x0F,
                       Q = 0x10, W = 0x11, E = 0x12, R = 0x13, T = 0x14, Y = 0x15, U = 0x16, I = 0x17,
                       O = 0x18, P = 0x19, Enter = 0x1C, A = 0x1E, S = 0x1F, D = 0x20, F = 0x21, G = 0x22,
                       H = 0x23, J = 0x24, K = 0x25, L = 0x26, Z = 0x2C, X = 0x2D, C = 0x2E, V = 0x2F,
                       B = 0x30, N = 0x31, M = 0x32, Comma = 0x33, Period = 0x34, Slash = 0x35,
                       Space = 0x39, F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40,
                       F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44, Home = 0x47, Up = 0x48, PgUp = 0x49,
                       Left = 0x4B, Right = 0x4D, End = 0x4F, Down = 0x50, PgDn = 0x51, Ins = 0x52,
                       Del = 0x53, CtrlHome = 0x77;
}  // namespace scan

}  // namespace zepra

// Keys by BIOS scan code, the shift state, and the clock in the top line.
#pragma once

#include <cstdint>

#include "platform/bios/key_codes.h"

namespace zepra {

// A key if one is waiting, then the type-ahead is dropped. With none waiting
// the clock ticks and the call sleeps until input arrives or the clock's next
// second is due (never spins), then gives {0, 0}.
KeyCode PollKey();
// As PollKey, but keys typed ahead stay queued (line editor).
KeyCode PollKeyKeepAhead();
// As PollKey without the idle sleep: for polls inside long work (the viewer's
// load), which must not be slowed.
KeyCode PollKeyNoWait();
// Waits for one key and discards it; the clock stands still.
void WaitKey();
std::uint8_t GetShiftState();
void FlushKeyboard();
void ClockTick();

extern std::int16_t ClockColumn;
extern std::int16_t ClockRow;
extern std::uint8_t ClockLastSecond;  // 0xFF forces the next poll to redraw

}  // namespace zepra

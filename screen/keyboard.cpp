#include "screen/keyboard.h"

namespace zepra {

std::int16_t ClockColumn = 0;
std::int16_t ClockRow = 0;
std::uint8_t ClockLastSecond = 0xFF;

KeyCode PollKey() { return {}; }
KeyCode PollKeyKeepAhead() { return {}; }
KeyCode PollKeyNoWait() { return {}; }
void WaitKey() {}
std::uint8_t GetShiftState() { return 0; }
void FlushKeyboard() {}
void ClockTick() {}

}  // namespace zepra

// The terminal console: the program's screen and keyboard on the terminal
// it was started from (/dev/tty). Owns the terminal's modes: raw input,
// the alternate screen, no autowrap, the kitty keyboard protocol where the
// terminal offers it; all of it is given back around external programs and
// on every way out (normal exit, exit handlers, and fatal signals in the
// program's own code: SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT).
//
// Environment: COLORTERM=truecolor or 24bit gives 24-bit colour, else the
// terminfo colour count chooses 256 or 16 colours; NO_COLOR (not empty)
// shows none (reverse video and bold only); ZEPRA_KITTY_KEYS=0 turns the
// kitty keyboard query off. A terminal without cursor addressing (TERM=dumb)
// cannot show the display.
#pragma once

#include <memory>

#include "platform/bios/video_bios.h"

namespace zepra::bios {

std::unique_ptr<Console> MakeTerminalConsole();

// Counters for measurements (bench/screen).
struct TerminalStats {
  long long bytesWritten = 0;
};
const TerminalStats& TerminalConsoleStats();

}  // namespace zepra::bios

// The break keys and the directory-watch program.
//
// Hooking the break vector means here: SIGINT, SIGQUIT and SIGTSTP do
// nothing while the program's screens are up; unhooking before a child runs
// gives the break keys to the child (which starts with every default) while
// the program itself still cannot be ended by them, and lets Ctrl+Z stop the
// program with its child. There is no directory-watch
// program on this platform: suspending it does nothing and no drive ever
// reports a change.
#pragma once

#include <cstdint>

namespace zepra {

extern std::uint8_t breakHooked;

void HookBreakVector();    // idempotent
void UnhookBreakVector();  // idempotent; also registered to run at exit
void SuspendDirWatch(int on);
int TakeDriveChange(int drive);

}  // namespace zepra

// Program execution through the command processor (function 4Bh on
// COMSPEC): argv {COMSPEC, "/C", line}, the line as one argument with its
// bytes as built, no shell involved, the child environment of dos_drives.h,
// default signal dispositions in the child.
#pragma once

#include <string_view>

namespace zepra::dos {

// The child's exit code, 128 + signal when it was killed, -1 when it could
// not be started. A termination signal arriving meanwhile is passed on to
// the child; once it has ended the termination runs. While the child runs
// the program itself ignores SIGINT and SIGQUIT, whatever their disposition
// was, so a break key typed for the child never ends the program.
int RunCommandProcessor(std::string_view line);

}  // namespace zepra::dos

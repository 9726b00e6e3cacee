// Program execution through the command processor (function 4Bh on
// COMSPEC): argv {COMSPEC, "/C", line}, the line as one argument with its
// bytes as built, no shell involved, the child environment of dos_drives.h,
// default signal dispositions in the child.
#pragma once

#include <string>
#include <string_view>

namespace zepra::dos {

// What reaches a child, and what follows its end.
enum class ChildRun {
  // A termination signal arriving meanwhile is passed on to the child; once
  // it has ended the termination runs.
  kOrdinary,
  // As kOrdinary, but the termination is left to the caller, which has work
  // of the child's to finish first (what an editor saved is moved back).
  kCallerFinishes,
  // As kOrdinary, but what the child writes is kept for LastChildLine
  // instead of shown (a line run behind the program's screen).
  kQuiet,
  // A child that changes an archive runs to its end: it has a process group
  // of its own (a hang-up of the terminal, its break keys and a signal to
  // the program's group never reach it), no termination is passed on or
  // run meanwhile (it waits for the caller), its standard input is
  // /dev/null and what it writes is kept for LastChildLine.
  kArchiveChange,
};

// The child's exit code, 128 + signal when it was killed, -1 when it could
// not be started. While the child runs the program itself ignores SIGINT
// and SIGQUIT, whatever their disposition was, so a break key typed for the
// child never ends the program.
// With a limit (milliseconds, kArchiveChange only), a child still running
// then is asked to stop (SIGTERM to its group: the stand-ins leave the
// archive as it was) and killed 5 seconds later.
int RunCommandProcessor(std::string_view line, ChildRun run = ChildRun::kOrdinary, int limitMs = -1);

// Whether a child's result says a break key (SIGINT) ended it: killed by
// it, or zepracmd's 128 + SIGINT after it stopped for it.
bool EndedByBreak(int status);

// The last line that the last kQuiet or kArchiveChange child wrote
// (standard output or error), as it wrote it; empty when it wrote nothing.
std::string LastChildLine();

}  // namespace zepra::dos

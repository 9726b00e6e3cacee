// Nested archives: a member that is itself an archive is extracted into its
// level directory and shown as a level of its own; a changed copy is moved
// back into its parent, level by level, when the user goes back or quits.
#pragma once

#include <string>

#include "app/main_loop.h"

namespace zepra {

// levelDir n: WorkDir followed by the digit n, without a trailing backslash.
std::string LevelDir(int n);

// The line that extracts the member stored as storedPath (directory and
// name) of the current level into levelDir `level`.
std::string EnterLevelCommand(const std::string& storedPath);
// The line that moves the copy of level i (i >= 1) back into level i - 1;
// run inside levelDir i - 1. Upper-cases levelPath i - 1 in place.
std::string WriteBackCommand(int level);

// Enter on a member archive below level 9: extract it, push a level.
LoopStep EnterLevel();
// Back above level 0: write the level back if it was changed, pop it.
LoopStep LeaveLevel();
// Q, or Esc confirmed: write back every changed level from the deepest up,
// then end. A write-back that fails stops there and shows that level.
LoopStep WriteBackAll();
// The re-read after a Delete or an Edit above level 0 found no member: pop
// the level and let the parent delete the member, only when a Delete of
// every member (deletedAll) emptied it. Anything else is a level that
// failed: the parent keeps its member, and the user is told.
LoopStep DropEmptiedLevel(bool deletedAll = true);

// Set once a write-back on quitting has failed and been reported, until a
// write-back succeeds: a failure on quitting then offers to end without the
// change.
extern bool quitWriteBackFailed;

// Puts the functions above into the main loop's nesting hooks.
void InstallNestingHooks();

}  // namespace zepra

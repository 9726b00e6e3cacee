// The main command loop over the member list.
#pragma once

namespace zepra {

// Entered at its load step once start-up is done; returns the exit code the
// shutdown sequence ends the program with.
int MainCommandLoop();

}  // namespace zepra

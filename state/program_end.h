// The way out of the program for the layers below the driver: the driver
// installs its shutdown sequence at start; until then the process just ends.
#pragma once

namespace zepra {

using ProgramEndHandler = void (*)(int exitCode);

void SetProgramEnd(ProgramEndHandler handler);

// Runs the installed shutdown sequence; never returns.
[[noreturn]] void EndProgram(int exitCode);

}  // namespace zepra

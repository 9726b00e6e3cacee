#include "state/program_end.h"

#include <cstdlib>

namespace zepra {
namespace {
ProgramEndHandler programEnd = nullptr;
}

void SetProgramEnd(ProgramEndHandler handler) { programEnd = handler; }

void EndProgram(int exitCode) {
  if (programEnd) programEnd(exitCode);
  // A handler that returned still ends the program.
  std::exit(exitCode);
}

}  // namespace zepra

#include "app/runner.h"

#include "platform/dos_exec.h"
#include "state/break_handling.h"

namespace zepra {

RunnerInputs runnerInputs;

// Only the archiver line so far: the modes and the second half come next.
void RunCommand(std::string commandLine, const std::string&, const std::string&, const std::string&,
                const std::string&) {
  UnhookBreakVector();
  dos::RunCommandProcessor(commandLine);
}

}  // namespace zepra

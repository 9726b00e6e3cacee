// The stand-ins start host tools through the platform's spawn service.
//
// A SIGTERM or SIGHUP ends a line at the next child's end (the child has it
// passed on) or between members: Interrupted unwinds to the line's start,
// every temporary file and directory going with its owner, and an archive
// being rewritten stays as it was, since it is only ever replaced by a
// rename once its new form is complete.
#pragma once

#include "platform/host_exec.h"
#include "platform/signals.h"

namespace zepra::cmd {
using dos::FindHostProgram;
using dos::MakeHostExecutable;
using dos::SelfExecutable;
using dos::SendStdoutToNull;
using dos::SpawnOptions;
using dos::SpawnResult;

struct Interrupted {
  int signal;
};

inline void ThrowIfInterrupted() {
  if (dos::TerminationRequested()) throw Interrupted{dos::TerminationSignal()};
}

inline SpawnResult SpawnTool(const std::vector<std::string>& argv, const SpawnOptions& options = {}) {
  SpawnResult r = dos::Spawn(argv, options);
  ThrowIfInterrupted();
  return r;
}
}  // namespace zepra::cmd

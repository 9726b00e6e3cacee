// The stand-ins start host tools through the platform's spawn service.
//
// A SIGTERM or SIGHUP ends a line at the next child's end (the child has it
// passed on) or between members: Interrupted unwinds to the line's start,
// every temporary file and directory going with its owner, and an archive
// being rewritten stays as it was, since it is only ever replaced by a
// rename once its new form is complete.
#pragma once

#include <signal.h>
#include <string.h>

#include <cstdio>
#include <fstream>
#include <string>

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
  std::fflush(stdout);  // what was said comes before what the child writes
  SpawnResult r = dos::Spawn(argv, options);
  ThrowIfInterrupted();
  return r;
}
// Why a host tool failed, for the message: the last line it wrote to its
// standard error (kept in stderrPath) and how it ended.
inline std::string ToolFailure(const SpawnResult& r, const std::string& stderrPath = {}) {
  std::string last;
  if (!stderrPath.empty()) {
    std::ifstream in(stderrPath);
    for (std::string line; std::getline(in, line);) {
      if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
    }
  }
  std::string how;
  if (r.status < 0) {
    how = std::string("cannot start: ") + ::strerror(r.startError);
  } else if (r.status > 128) {
    const char* name = ::sigabbrev_np(r.status - 128);
    how = name ? std::string("ended by SIG") + name : std::string("ended by a signal");
    if (r.status - 128 == SIGXFSZ) how += ": the file is too large for the destination";
  } else {
    how = "exit status " + std::to_string(r.status);
  }
  if (last.size() > 200) last.resize(200);
  return last.empty() ? " (" + how + ")" : ": " + last + " (" + how + ")";
}
}  // namespace zepra::cmd

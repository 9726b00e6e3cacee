// Host programs started with an argv array through posix_spawn, never a
// shell: what the command processor runs its host tools with.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zepra::dos {

struct SpawnOptions {
  std::string cwd;                    // host directory, empty: inherit
  std::string stdoutPath;             // host file to receive standard output
  std::string stderrPath;             // host file to receive standard error
  bool quiet = false;                 // standard output and error to /dev/null
  std::vector<std::string> setEnv;    // "NAME=value" added or replaced
  // Standard output through a pipe, handed over as it comes while the child
  // runs (so the caller works alongside it).
  std::function<void(const unsigned char* data, std::size_t size)> readStdout;
};

struct SpawnResult {
  int status = -1;      // exit code, 128 + signal, or -1 when not started
  int startError = 0;   // errno of a failed start
};

// argv[0] is a host path or a name looked up along the host PATH. Once
// termination signals are installed (signals.h), a SIGTERM or SIGHUP that
// arrives while the child runs is passed on to it and the child waited for
// (killed when it has not ended 5 seconds later); the caller sees
// TerminationRequested() afterwards.
SpawnResult Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// The host path of a program along the host PATH (or argv[0] itself when it
// holds a '/'); empty when there is none.
std::string FindHostProgram(std::string_view name);

// Makes the command processor's own standard output the null device.
void SendStdoutToNull();

// The running executable's host path.
std::string SelfExecutable();

// Owner's execute bit (and read) on a host file.
bool MakeHostExecutable(const std::string& hostPath);

}  // namespace zepra::dos

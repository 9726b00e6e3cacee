#include "platform/dos_exec.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos_drives.h"
#include "platform/dos_env.h"
#include "platform/signals.h"

namespace zepra::dos {

int RunCommandProcessor(std::string_view line) {
  std::string comspec = GetDosEnv("COMSPEC").value_or("");
  if (comspec.empty()) return -1;
  std::string slashC = "/C";
  std::string lineArg(line);
  std::vector<char*> argv{comspec.data(), slashC.data(), lineArg.data(), nullptr};
  std::vector<std::string> envStrings = ChildEnvironment();
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The child gets the default dispositions of every signal the program
  // handles or ignores, and an empty mask.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGPIPE, SIGTTOU, SIGTTIN}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // As system(3) does: a Ctrl+C or Ctrl+\ typed for the child reaches the
  // whole foreground group, and must end the child, never the program.
  struct sigaction ignore {}, savedInt {}, savedQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &savedInt);
  ::sigaction(SIGQUIT, &ignore, &savedQuit);
  struct RestoreOnReturn {
    const struct sigaction& interrupt;
    const struct sigaction& quit;
    ~RestoreOnReturn() {
      ::sigaction(SIGINT, &interrupt, nullptr);
      ::sigaction(SIGQUIT, &quit, nullptr);
    }
  } restore{savedInt, savedQuit};

  pid_t pid = -1;
  int err = posix_spawn(&pid, comspec.c_str(), nullptr, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  if (err != 0) return -1;

  // The child's end wakes the wait at once where the kernel offers a
  // descriptor for it; elsewhere the wait looks every 100 ms.
  struct ChildFd {
    int fd;
    ~ChildFd() {
      if (fd >= 0) ::close(fd);
    }
  } childFd{-1};
#ifdef SYS_pidfd_open
  childFd.fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif

  bool passedOn = false;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      RunPendingTermination();
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return -1;
    }
    if (r < 0 && errno != EINTR) return -1;
    if (TerminationRequested() && !passedOn) {
      ::kill(pid, SIGTERM);
      passedOn = true;
    }
    // Woken by the child's end, a termination signal, or every 100 ms.
    pollfd p[2] = {{childFd.fd, POLLIN, 0}, {passedOn ? -1 : TerminationWakeFd(), POLLIN, 0}};
    ::poll(p, 2, childFd.fd >= 0 ? 1000 : 100);
  }
}

}  // namespace zepra::dos

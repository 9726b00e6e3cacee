#include "platform/dos_exec.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_drives.h"
#include "platform/dos_env.h"
#include "platform/signals.h"

namespace zepra::dos {

namespace {

// The end of what the last archive-changing child wrote.
constexpr std::size_t kKeptOutput = 4096;
std::string lastOutput;

struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

}  // namespace

bool EndedByBreak(int status) { return status == 128 + SIGINT; }

std::string LastChildLine() {
  std::string_view text = lastOutput;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  const std::size_t start = text.find_last_of("\r\n");
  return std::string(start == std::string_view::npos ? text : text.substr(start + 1));
}

int RunCommandProcessor(std::string_view line, ChildRun run, int limitMs) {
  const bool change = run == ChildRun::kArchiveChange;
  // Held until the child has ended: the caller decides what comes next.
  const bool capture = change || run == ChildRun::kQuiet;
  std::optional<TerminationHold> hold;
  if (change) hold.emplace();
  if (capture) lastOutput.clear();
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
  // A change starts with the hang-up and the break keys ignored, from its
  // first instant (it is in the program's group until it has its own), and
  // zepracmd keeps what it found ignored.
  if (change) {
    for (int sig : {SIGINT, SIGQUIT, SIGHUP}) sigdelset(&defaults, sig);
  }
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&attr, &empty);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (change) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);
  // Its output comes through a pipe; a change is away from the terminal
  // altogether, a question it might ask answered by the end of its input.
  Descriptor outRead, outWrite;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      outRead.fd = fds[0];
      outWrite.fd = fds[1];
      if (change) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_adddup2(&actions, outWrite.fd, 1);
      posix_spawn_file_actions_adddup2(&actions, outWrite.fd, 2);
    }
  }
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
  struct sigaction savedHangUp {};
  if (change) {
    // One already waiting is the program's: it is recorded, not lost.
    sigset_t pending;
    if (::sigpending(&pending) == 0 && sigismember(&pending, SIGHUP)) RequestTermination();
    ::sigaction(SIGHUP, &ignore, &savedHangUp);
  }
  int err = posix_spawn(&pid, comspec.c_str(), &actions, &attr, argv.data(), envp.data());
  if (change) ::sigaction(SIGHUP, &savedHangUp, nullptr);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  outWrite.Close();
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

  // A termination that came meanwhile is never passed on to a change.
  bool passedOn = change;
  using Clock = std::chrono::steady_clock;
  const bool limited = change && limitMs >= 0;
  Clock::time_point stopAt = Clock::now() + std::chrono::milliseconds(limited ? limitMs : 0);
  int stops = 0;
  for (;;) {
    if (limited && stops < 2 && Clock::now() >= stopAt) {
      ::kill(-pid, stops == 0 ? SIGTERM : SIGKILL);
      ++stops;
      stopAt = Clock::now() + std::chrono::seconds(5);
    }
    int status = 0;
    pid_t r = outRead.fd >= 0 ? 0 : ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (run == ChildRun::kOrdinary || run == ChildRun::kQuiet) RunPendingTermination();
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return -1;
    }
    if (r < 0 && errno != EINTR) return -1;
    if (TerminationRequested() && !passedOn) {
      ::kill(pid, SIGTERM);
      passedOn = true;
    }
    // Woken by the child's output or end, a termination signal, or every
    // 100 ms.
    pollfd p[3] = {{outRead.fd, POLLIN, 0},
                   {outRead.fd >= 0 ? -1 : childFd.fd, POLLIN, 0},
                   {passedOn ? -1 : TerminationWakeFd(), POLLIN, 0}};
    ::poll(p, 3, (childFd.fd >= 0 || outRead.fd >= 0) && !limited ? 1000 : 100);
    if (outRead.fd >= 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[4096];
      const ssize_t n = ::read(outRead.fd, buffer, sizeof buffer);
      if (n > 0) {
        lastOutput.append(buffer, static_cast<std::size_t>(n));
        if (lastOutput.size() > 2 * kKeptOutput) lastOutput.erase(0, lastOutput.size() - kKeptOutput);
      } else if (n == 0 || errno != EINTR) {
        // Its end of the pipe closed: the child has ended, or soon will.
        outRead.Close();
      }
    }
  }
}

}  // namespace zepra::dos

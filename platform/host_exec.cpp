/*
 * Starts a host program, waits for its end and turns the wait status into one number. Spawn
 * resolves the program first, then builds the argument and environment copies and the list of
 * descriptor changes, and hands the child to WaitForChild. That loop has two phases: while the
 * output pipe is open it feeds the reader, and only once the pipe has closed does it reap the
 * child. Termination signals reach the loop through the flag and wake pipe kept by signals.h, so
 * they have to be installed beforehand to be passed on.
 */
#include "platform/host_exec.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "platform/signals.h"

extern char** environ;

namespace zepra::dos {

namespace {

// The host environment with setEnv's entries added or replaced; a later
// entry for the same name wins.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& setEnv) {
  // An entry without '=' counts as a name in full, since find then gives npos.
  auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  for (const std::string& s : setEnv) {
    std::erase_if(env, [&](const std::string& old) { return nameOf(old) == nameOf(s); });
    env.push_back(s);
  }
  return env;
}

// The result points into the strings given, so it holds only while that vector is neither changed
// nor destroyed. The closing null is what posix_spawn needs to find the end.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Ignored signals and the signal mask survive an exec. Without the reset, a child started while
// HoldTermination is in force would have those signals blocked too.
class Attributes {
 public:
  Attributes() {
    posix_spawnattr_init(&attr_);
    // Children get default signal dispositions and an empty mask.
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~Attributes() { posix_spawnattr_destroy(&attr_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// Owns one descriptor, -1 meaning none. Take closes the one held before, and Reset may be called
// repeatedly.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void Take(int fd) {
    Reset();
    fd_ = fd;
  }

 private:
  int fd_;
};

// Exit code 3 gives 3, and an end by SIGTERM (15) gives 143.
int StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Waits for the child, reading its output pipe (if any) to the end first. A
// termination signal that arrives meanwhile is passed on once; a child that
// has not ended 5 seconds later is killed.
int WaitForChild(pid_t pid, Fd& out, const std::function<void(const unsigned char*, std::size_t)>& reader) {
  using Clock = std::chrono::steady_clock;
  Fd childFd;
#ifdef SYS_pidfd_open
  childFd.Take(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#endif
  int wake = TerminationWakeFd();
  bool passedOn = false, killed = false;
  Clock::time_point deadline{};
  std::vector<unsigned char> buffer;
  if (out.get() >= 0) buffer.resize(64 * 1024);
  for (;;) {
    // The child is not reaped while its pipe is open, so output still in the pipe after its exit
    // reaches the reader first.
    if (out.get() < 0) {
      int status = 0;
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) return StatusOf(status);
      if (r < 0 && errno != EINTR) return -1;
    }
    if (wake >= 0 && TerminationRequested() && !passedOn) {
      ::kill(pid, TerminationSignal() ? TerminationSignal() : SIGTERM);
      passedOn = true;
      deadline = Clock::now() + std::chrono::seconds(5);
    }
    // Without a descriptor for the child, its end wakes nobody, so the poll returns every 100 ms
    // to try waitpid again.
    int timeout = childFd.get() >= 0 || wake < 0 ? -1 : 100;
    if (passedOn && !killed) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        ::kill(pid, SIGKILL);
        killed = true;
      } else if (timeout < 0 || left < timeout) {
        // The wait is cut to the time left: with 3200 ms to go, an endless timeout becomes 3200,
        // while one of 100 stays.
        timeout = static_cast<int>(left);
      }
    }
    if (out.get() < 0 && childFd.get() < 0 && wake < 0) {
      // Nothing to watch: a plain blocking wait.
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
      }
      return StatusOf(status);
    }
    // poll skips negative descriptors. The child's is left out until the pipe closes, as it stays
    // readable once the child has ended. The wake pipe is left out after the signal is passed on:
    // its byte is not drained here and would make each poll return at once.
    pollfd p[3] = {{out.get(), POLLIN, 0},
                   {out.get() < 0 ? childFd.get() : -1, POLLIN, 0},
                   {passedOn ? -1 : wake, POLLIN, 0}};
    ::poll(p, 3, timeout);
    // A hang-up can come with data still unread, so it leads to a read as well; only a read of 0
    // or a real error ends this phase.
    if (out.get() >= 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t n = ::read(out.get(), buffer.data(), buffer.size());
      if (n > 0) {
        reader(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        out.Reset();
      }
    }
  }
}

}  // namespace

std::string FindHostProgram(std::string_view name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string_view::npos) {
    return access(std::string(name).c_str(), X_OK) == 0 ? std::string(name) : std::string();
  }
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    // An empty PATH element means the current directory: "/a::/b" tries /a, then ".", then /b.
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + std::string(name);
    struct stat st {};
    // Directories can pass the X_OK test too, hence the check for a regular file.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

SpawnResult Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
  SpawnResult result;
  if (argv.empty()) return result;
  std::string program = FindHostProgram(argv[0]);
  if (program.empty()) {
    result.startError = ENOENT;
    return result;
  }
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnvironment(options.setEnv);
  // The child carries these out in the order added, so a later one wins for the same descriptor: a
  // file path over quiet, and the pipe over both.
  FileActions actions;
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(actions.get(), options.cwd.c_str());
  if (options.quiet) {
    posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  }
  if (!options.stdoutPath.empty()) {
    posix_spawn_file_actions_addopen(actions.get(), 1, options.stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (!options.stderrPath.empty()) {
    posix_spawn_file_actions_addopen(actions.get(), 2, options.stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  Fd readEnd, writeEnd;
  if (options.readStdout) {
    int fds[2];
    // Both ends close at the exec; the copy dup2 makes as descriptor 1 does not carry the flag and
    // stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      result.startError = errno;
      return result;
    }
    readEnd.Take(fds[0]);
    writeEnd.Take(fds[1]);
    posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), 1);
  }
  Attributes attr;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Built anew for each attempt, because the insert below moves the strings.
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), actions.get(), attr.get(), argp.data(), envp.data());
    if (rc == ENOEXEC && attempt == 0) {
      // As execvp does: a file the kernel cannot run is a script for sh,
      // handed over as a file name, never as text to parse.
      args.insert(args.begin(), "/bin/sh");
      // {"tool", "x"} found as /usr/bin/tool becomes {"/bin/sh", "/usr/bin/tool", "x"}. A second
      // ENOEXEC is reported as a failed start.
      args[1] = program;
      program = "/bin/sh";
      continue;
    }
    if (rc != 0) {
      result.startError = rc;
      return result;
    }
    // The parent's write end has to go before the wait, or the read would never see the end of the
    // output.
    writeEnd.Reset();
    result.status = WaitForChild(pid, readEnd, options.readStdout);
    return result;
  }
  return result;
}

void SendStdoutToNull() {
  int fd = open("/dev/null", O_WRONLY);
  if (fd >= 0) {
    dup2(fd, 1);
    close(fd);
  }
}

std::string SelfExecutable() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

bool MakeHostExecutable(const std::string& hostPath) {
  struct stat st {};
  if (stat(hostPath.c_str(), &st) != 0) return false;
  // The other mode bits are kept: 0644 becomes 0744.
  return chmod(hostPath.c_str(), st.st_mode | S_IRUSR | S_IXUSR) == 0;
}

}  // namespace zepra::dos

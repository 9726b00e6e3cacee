#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dos_drives.h"

namespace zepra::dos {
namespace {

volatile sig_atomic_t terminationFlag = 0;
volatile sig_atomic_t terminationSignal = 0;
volatile sig_atomic_t resizeFlag = 0;
int wakeRead = -1;
int wakeWrite = -1;
void (*terminationHandler)() = nullptr;
int holds = 0;
sigset_t maskBeforeHold;

// Async-signal-safe only: a flag and one byte into the pipe.
extern "C" void OnTerminationSignal(int sig) {
  int saved = errno;
  terminationFlag = 1;
  terminationSignal = sig;
  if (wakeWrite >= 0) {
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite, &b, 1);
  }
  errno = saved;
}

extern "C" void OnResizeSignal(int) {
  int saved = errno;
  resizeFlag = 1;
  if (wakeWrite >= 0) {
    char b = 2;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite, &b, 1);
  }
  errno = saved;
}

// A signal ignored when the process started stays ignored (as nohup and
// the program's own archive changes hand it over).
void TakeUnlessIgnored(int sig, void (*handler)(int)) {
  struct sigaction now {};
  if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(sig, &sa, nullptr);
}

void SetDisposition(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(sig, &sa, nullptr);
}

void MakeWakePipe() {
  if (wakeRead < 0) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead = fds[0];
      wakeWrite = fds[1];
    }
  }
}

// Signals whose default ends the process and that come from outside (not a
// fault of the program's own): they end it through the shutdown, as SIGTERM
// does, so the terminal is restored and the work directory goes.
void ForEachOutsideEnd(auto&& take) {
  for (int sig : {SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPOLL, SIGPIPE, SIGPWR,
                  SIGSTKFLT}) {
    take(sig);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) take(sig);
}

}  // namespace

void InstallTerminationSignals() {
  MakeWakePipe();
  ForEachOutsideEnd([](int sig) { TakeUnlessIgnored(sig, OnTerminationSignal); });
}

void InterruptAsTermination() { TakeUnlessIgnored(SIGINT, OnTerminationSignal); }

int TerminationWakeFd() { return wakeRead; }

bool TerminationRequested() { return terminationFlag != 0; }

int TerminationSignal() { return terminationSignal; }

void SetTerminationHandler(void (*handler)()) { terminationHandler = handler; }

void RunPendingTermination() {
  if (terminationFlag) TerminateNow();
}

void TerminateNow() {
  if (terminationHandler) terminationHandler();
  ShutdownDosLayer();
  std::exit(1);
}

void IgnoreBreakSignals(bool ignore) {
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP}) SetDisposition(sig, ignore ? SIG_IGN : SIG_DFL);
}

void ReleaseBreakSignals() {
  SetDisposition(SIGINT, SIG_IGN);
  SetDisposition(SIGQUIT, SIG_IGN);
  SetDisposition(SIGTSTP, SIG_DFL);
}

void InstallResizeSignal() {
  MakeWakePipe();
  SetDisposition(SIGWINCH, OnResizeSignal);
}

bool TakeResizeRequest() {
  if (!resizeFlag) return false;
  resizeFlag = 0;
  return true;
}

void DrainWakePipe() {
  if (wakeRead < 0) return;
  char buf[64];
  while (::read(wakeRead, buf, sizeof buf) > 0) {
  }
}

void RequestTermination() {
  terminationFlag = 1;
  if (wakeWrite >= 0) {
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite, &b, 1);
  }
}

void ClearTerminationRequest() {
  terminationFlag = 0;
  terminationSignal = 0;
  if (wakeRead >= 0) {
    char buf[64];
    while (::read(wakeRead, buf, sizeof buf) > 0) {
    }
  }
}

void HoldTermination() {
  if (holds++ > 0) return;
  sigset_t held;
  sigemptyset(&held);
  ForEachOutsideEnd([&held](int sig) { sigaddset(&held, sig); });
  ::pthread_sigmask(SIG_BLOCK, &held, &maskBeforeHold);
}

// A signal that came meanwhile is delivered before this returns.
void ReleaseTermination() {
  if (holds == 0 || --holds > 0) return;
  ::pthread_sigmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

}  // namespace zepra::dos

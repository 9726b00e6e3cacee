// Termination signals and the break keys.
//
// SIGTERM and SIGHUP, and every other signal from outside whose default
// ends the process (SIGUSR1, SIGPIPE, SIGALRM, the real-time signals...),
// end the program through its shutdown sequence: the signal handler only
// records the request and makes TerminationWakeFd() readable; the program
// acts on it at its safe points (the key wait, child waits) through
// RunPendingTermination().
#pragma once

namespace zepra::dos {

void InstallTerminationSignals();
// SIGINT is taken as a termination too (zepracmd while a stand-in works:
// a break key stops it as SIGTERM does, removing what it had begun).
void InterruptAsTermination();
// Read end of the self-pipe: readable once a termination signal arrived.
// -1 before InstallTerminationSignals.
int TerminationWakeFd();
bool TerminationRequested();
// The signal that asked for it, 0 before one arrived.
int TerminationSignal();
// The handler runs the shutdown sequence with exit code 1 and does not
// return.
void SetTerminationHandler(void (*handler)());
// If a termination was requested, calls the handler (does not return then).
void RunPendingTermination();
// Calls the handler now (the critical-error abort); exits with 1 when none
// is set.
[[noreturn]] void TerminateNow();

// While the program's own screens are up, SIGINT, SIGQUIT and SIGTSTP do
// nothing; before a child runs they get their default dispositions back.
void IgnoreBreakSignals(bool ignore);
// Before a child runs on the handed-over terminal. Children get every
// default at their start anyway (dos_exec.h); the program itself keeps
// ignoring SIGINT and SIGQUIT, so a break key typed between two children
// (the terminal is in line mode then) never ends it without its shutdown,
// and takes SIGTSTP's default back, so Ctrl+Z stops it together with its
// child and the shell's fg resumes both.
void ReleaseBreakSignals();

// SIGWINCH: the terminal's size changed. The handler records it and wakes
// the same self-pipe; the terminal console reports it at the next key wait.
void InstallResizeSignal();
// True once after each change (the request is forgotten).
bool TakeResizeRequest();
// Empties the self-pipe (the requests themselves stay recorded).
void DrainWakePipe();
// A termination that did not come as a signal (the terminal went away).
void RequestTermination();

// For tests: forget a recorded request.
void ClearTerminationRequest();

// While a hold lives, the termination signals wait: they are neither acted on nor
// passed on to a child, so work that must not stop halfway (an archive
// written back into its parent) runs to its end. When the last hold goes
// they are recorded as usual, for the next RunPendingTermination.
void HoldTermination();
void ReleaseTermination();
class TerminationHold {
 public:
  TerminationHold() { HoldTermination(); }
  ~TerminationHold() { ReleaseTermination(); }
  TerminationHold(const TerminationHold&) = delete;
  TerminationHold& operator=(const TerminationHold&) = delete;
};

}  // namespace zepra::dos

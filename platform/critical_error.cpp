/*
 * Translates host errno values into critical error codes and puts failed operations to one
 * process-wide handler, with Fail as the answer when none is set.
 */
#include "platform/critical_error.h"

#include <cerrno>

#include "platform/signals.h"

namespace zepra::dos {
namespace {
CriticalErrorHandler handler = nullptr;
}  // namespace

void SetCriticalErrorHandler(CriticalErrorHandler h) { handler = h; }

int CriticalCodeOf(int hostErrno) {
  switch (hostErrno) {
    case EROFS: return kCritWriteProtect;
    case ENXIO: case ENODEV: case ENOMEDIUM: case ENOTCONN: case ESTALE: return kCritNotReady;
    case EIO: return kCritGeneralFailure;
    // Callers must test for a negative value, because 0 is a real code (write protection).
    default: return -1;
  }
}

CriticalAnswer RaiseCriticalError(int dosErrorCode, char drive, bool isWrite) {
  CriticalAnswer answer = handler ? handler(dosErrorCode, drive, isWrite) : CriticalAnswer::Fail;
  if (answer == CriticalAnswer::Abort) TerminateNow();
  return answer;
}

}  // namespace zepra::dos

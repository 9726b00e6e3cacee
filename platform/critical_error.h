// The hook for errors DOS reports as critical errors (interrupt 24h): a
// read-only file system, an I/O error, a device that is not ready. The DOS
// layer asks the handler; Retry repeats the operation, Fail makes it fail
// with its DOS error code, Abort ends the program through the shutdown
// sequence.
#pragma once

namespace zepra::dos {

enum class CriticalAnswer { Retry, Fail, Abort };

// Critical error codes, as interrupt 24h passes them.
constexpr int kCritWriteProtect = 0x00, kCritNotReady = 0x02, kCritWriteFault = 0x0A,
              kCritReadFault = 0x0B, kCritGeneralFailure = 0x0C;

using CriticalErrorHandler = CriticalAnswer (*)(int dosErrorCode, char drive, bool isWrite);

// nullptr restores the default, which answers Fail.
void SetCriticalErrorHandler(CriticalErrorHandler handler);

// The critical error code for a host errno, or -1 when the error is an
// ordinary one.
int CriticalCodeOf(int hostErrno);
// Asks the handler about a failed operation; Abort does not return.
CriticalAnswer RaiseCriticalError(int dosErrorCode, char drive, bool isWrite);

}  // namespace zepra::dos

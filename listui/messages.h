// The error box with its six messages, the wait box, and the box that asks
// what to do about a DOS critical error.
#pragma once

#include <string_view>

namespace zepra {

// Error box message numbers.
inline constexpr int kMessageNotLzh = 0;
inline constexpr int kMessageNotArc = 1;
inline constexpr int kMessageNotZip = 2;
inline constexpr int kMessageNoSuchDrive = 3;
inline constexpr int kMessageTreeScanStopped = 4;
inline constexpr int kMessageFileNotFound = 5;

// Shows message 0-5 and waits for any key; the screen is put back.
void ShowErrorBox(int message);
// The same box with a text of its own (at most 37 bytes shown).
void ShowMessageBox(std::string_view text);
// The same with a second line naming what the text is about (a member's
// name: control bytes shown as '?', cut to the box whole characters).
void ShowMessageBox(std::string_view text, std::string_view name);
// "Please wait" in the list area; not saved, the next drawing removes it.
void ShowWaitBox();

// Answers to DOS.
inline constexpr int kCriticalIgnore = 0;
inline constexpr int kCriticalRetry = 1;
inline constexpr int kCriticalAbort = 2;

// Asks retry, give up or abort for a critical error code (0-12) on a drive
// (0 = A). Uses no heap: it can run in the middle of any DOS call.
int CriticalErrorHandler(int code, int drive);

}  // namespace zepra

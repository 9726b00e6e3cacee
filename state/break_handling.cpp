/*
 * Switches the break signals between ignored and released, with breakHooked recording the state so
 * that a repeated call does nothing.
 */
#include "state/break_handling.h"

#include "platform/signals.h"

namespace zepra {

std::uint8_t breakHooked = 0;

void HookBreakVector() {
  if (breakHooked) return;
  dos::IgnoreBreakSignals(true);
  breakHooked = 1;
}

void UnhookBreakVector() {
  if (!breakHooked) return;
  dos::ReleaseBreakSignals();
  breakHooked = 0;
}

void SuspendDirWatch(int) {}

int TakeDriveChange(int) { return 0; }

}  // namespace zepra

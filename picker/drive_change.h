// The drive change of the tree window: the dialog (L) and the digit keys
// 1 to 9 standing for drives A to I. The drives are those of the drive map.
#pragma once

#include <cstdint>

namespace zepra {

inline constexpr int kDriveChanged = 1;
inline constexpr int kDriveUnchanged = 9;

// direct: scan is a digit key's (02h-0Ah) and selects A-I without a dialog
// (a missing drive does nothing). Otherwise the dialog asks for a letter
// and reports a missing drive with message 3. kDriveChanged when the
// current drive was selected (also the same one again).
int DriveChangeDialog(bool direct, std::uint8_t scan);

// " < A: - Z: > " (13 cells): the first and the last drive in use.
void ShowDriveRange(int column, int row);

}  // namespace zepra

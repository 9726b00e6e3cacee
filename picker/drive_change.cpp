/*
 * Switches the current drive, either straight from a digit key or through a small window that asks
 * for a letter. Both ways end in SelectIfPresent, which selects a drive only when it is mapped, is
 * not the work drive and its current directory can be read. The range shown in the window's top
 * row uses the same Offered test.
 */
#include "picker/drive_change.h"

#include <string>
#include <string_view>

#include "listui/messages.h"
#include "platform/dos_drives.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "screen/window.h"
#include "state/color_scheme.h"

namespace zepra {
namespace {

constexpr std::string_view kDialogTitle = " \x91\x95\x92u\x82\xCC\x95\xCF\x8DX ";  //  装置の変更
constexpr std::string_view kAskLetter =  // 装置名を指定して下さい.
    "\x91\x95\x92u\x96\xBC\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2.    ";
constexpr std::string_view kEscHint = "Esc:\x92\x86\x92\x66";  // Esc:中断

int Col(int column) { return textScreen.ColumnOffset + column; }

std::uint8_t InWindow(std::uint8_t attribute) {
  return static_cast<std::uint8_t>(attribute | colorScheme.windowBackground);
}

void Put(int column, int row, std::string_view text, std::uint8_t attribute) {
  PutText(column, row, text, attribute, static_cast<int>(text.size()));
}

bool IsLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The private work drive is emptied at exit: never a destination.
bool Offered(char letter) { return dos::IsDriveMapped(letter) && letter != dos::WorkDriveLetter(); }

// Steps shared by the dialog and the digit keys: the drive exists when its
// current directory can be read; then it is selected.
bool SelectIfPresent(char letter) {
  // The directory is read before the selection, so a drive that fails here leaves the current one
  // as it was.
  if (!Offered(letter) || !dos::GetCurrentDirectory(letter)) return false;
  return dos::SelectDrive(letter);
}

}  // namespace

void ShowDriveRange(int column, int row) {
  char first = 0, last = 0;
  for (char d = 'A'; d <= 'Z'; ++d) {
    if (!Offered(d)) continue;
    if (!first) first = d;
    last = d;
  }
  // Drives between the two ends may be missing: A, C and F give A: - F:. With none offered, the
  // current drive stands at both ends.
  if (!first) first = last = dos::GetCurrentDrive();
  const std::string text = std::string(" < ") + first + ": - " + last + ": > ";
  Put(column, row, text, InWindow(colorScheme.normalText));
}

int DriveChangeDialog(bool direct, std::uint8_t scan) {
  if (direct) {
    if (scan < scan::Key1 || scan > scan::Key9) return kDriveUnchanged;
    // Scan code 02h, the 1 key, gives 41h, 'A'; 0Ah, the 9 key, gives 49h, 'I'.
    return SelectIfPresent(static_cast<char>(scan + 0x3F)) ? kDriveChanged : kDriveUnchanged;
  }
  const int t = (textScreen.LastRow - 7) / 2;
  SavedArea saved = OpenWindow(Col(22), t + 1, Col(59), t + 7);
  Put(Col(25), t + 1, kDialogTitle, InWindow(colorScheme.windowTitle));
  ShowDriveRange(Col(37), t + 1);
  Put(Col(27), t + 3, kAskLetter, InWindow(colorScheme.normalText));
  Put(Col(37), t + 5, kEscHint, InWindow(colorScheme.normalText));
  const char current = dos::GetCurrentDrive();
  Put(Col(54), t + 3, std::string_view(&current, 1), colorScheme.inputField);

  KeyCode key{};
  std::uint8_t letter = 0;
  for (;;) {
    key = PollKey();
    if (!key.Any()) continue;
    if (key.scan == scan::Esc || key.scan == scan::Enter) break;
    std::uint8_t c = key.character;
    // '1' (31h) becomes 'A' (41h) and '9' becomes 'I', so digits pass the letter test below.
    if (c >= '1' && c <= '9') c = static_cast<std::uint8_t>(c + 0x10);
    if (IsLetter(c)) {
      letter = c;
      break;
    }
  }
  // Restored before the error box can open, so the screen that box puts back no longer has this
  // window on it.
  RestoreArea(Col(22), t + 1, Col(59), t + 7, std::move(saved));

  if (key.scan == scan::Esc && letter == 0) return kDriveUnchanged;
  // Clearing bit 20h makes a small letter a capital: 'c' (63h) becomes 'C' (43h). Enter leaves
  // letter 0 and takes the drive that was current at opening.
  const char drive = letter ? static_cast<char>(letter & ~0x20) : current;
  if (SelectIfPresent(drive)) return kDriveChanged;
  ShowErrorBox(kMessageNoSuchDrive);
  return kDriveUnchanged;
}

}  // namespace zepra

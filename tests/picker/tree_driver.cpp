// Test driver: the tree window on the terminal, set up as the program sets
// up its screen, on the drives of ZEPRA_DRIVES. tree_driver RESULTFILE
// writes the returned path and the current drive letter, a line each.
#include <cstdio>
#include <string>

#include "picker/tree_window.h"
#include "platform/bios/video_bios.h"
#include "platform/dos_drives.h"
#include "screen/text_screen.h"
#include "state/color_scheme.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tree_driver RESULTFILE\n", stderr);
    return 1;
  }
  if (!zepra::dos::InitDosLayer(zepra::dos::DosLayerMode::Tool)) return 1;
  zepra::SetDefaultColors();
  zepra::bios::UseTerminalConsole();
  zepra::ScreenInitSchemePalette();
  zepra::HideCursor();
  const std::string result = zepra::TreeWindow(" TREE ", "PROMPT");
  zepra::ScreenReset();
  zepra::ScreenInit();
  zepra::ShowCursor();
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out, "%s\n%c\n", result.c_str(), zepra::dos::GetCurrentDrive());
  return std::fclose(out) == 0 ? 0 : 1;
}

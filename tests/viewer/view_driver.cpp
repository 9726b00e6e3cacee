// Test driver: shows one host file in the built-in viewer on the terminal,
// set up as the program sets up its screen. view_driver FILE
#include <cstdio>
#include <string>

#include "state/color_scheme.h"
#include "platform/dos_drives.h"
#include "platform/dos_path.h"
#include "platform/bios/video_bios.h"
#include "screen/text_screen.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: view_driver FILE\n", stderr);
    return 1;
  }
  if (!zepra::dos::InitDosLayer(zepra::dos::DosLayerMode::Tool)) return 1;
  const std::string path = zepra::dos::DosPathOf(argv[1]);
  if (path.empty()) {
    std::fprintf(stderr, "view_driver: no drive holds %s\n", argv[1]);
    return 1;
  }
  zepra::SetDefaultColors();
  zepra::bios::UseTerminalConsole();
  zepra::ScreenInitSchemePalette();
  zepra::HideCursor();
  zepra::ViewFile(path);
  zepra::ScreenReset();
  zepra::ScreenInit();
  zepra::ShowCursor();
  return 0;
}

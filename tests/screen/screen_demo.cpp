// A small screen on the real terminal for the pty test: Japanese text,
// half-width katakana, a window with its frame and shadow, colours, and a
// line that names every key as the keyboard layer decodes it. Esc ends it;
// "!" crashes it (a fault in the program's own code); "w" hands the
// terminal back and waits for any key there.
#include <csignal>
#include <cstdio>
#include <string>

#include "state/color_scheme.h"
#include "platform/bios/video_bios.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "screen/window.h"

int main() {
  using namespace zepra;
  bios::UseTerminalConsole();
  SetDefaultColors();
  ScreenInitSchemePalette();
  HideCursor();
  PutText(1, 1, "DEMO", colorScheme.title);
  PutText(10, 2, "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\x5c\x8e\xa6", 0x0F);  // 日本語の表示 (5Ch trail byte)
  PutText(10, 3, "\xcc\xa7\xb2\xd9\x96\xbc", 0x0E);                          // ﾌｧｲﾙ名
  PutText(10, 4, "\x83\xbf\x81\x9b", 0x0B);                                  // α○
  SavedArea window = OpenWindow(10, 6, 40, 11);
  PutText(13, 6, " \x8a\xbf\x8e\x9a ", colorScheme.windowTitle | colorScheme.windowBackground);  // 漢字
  PutText(12, 8, "C:\\WORK\\", colorScheme.normalText | colorScheme.windowBackground);
  PaintSpan(12, 9, 10, kWindowBarToggle);
  PutText(1, textScreen.LastRow, "READY", 0x0A);
  char line[64];
  for (;;) {
    KeyCode key = PollKey();
    if (!key.Any()) continue;
    std::snprintf(line, sizeof line, "KEY %02X %02X %02X   ", key.character, key.scan, GetShiftState());
    PutText(50, 20, line, 0x0F);
    if (key.scan == scan::Esc && key.character == 0x1B) break;
    if (key.character == '!') std::raise(SIGSEGV);
    if (key.character == 'w') {
      // As after a child program: the terminal handed back, then any key.
      ScreenInit();
      ShowCursor();
      std::fputs("PRESS ANY KEY\n", stdout);
      std::fflush(stdout);
      WaitKey();
      std::puts("GOT KEY");
      std::fflush(stdout);
      return 0;
    }
  }
  RestoreArea(10, 6, 40, 11, std::move(window));
  ScreenInit();
  ShowCursor();
  std::puts("demo ended");
  return 0;
}

#include "screen/text_screen.h"

namespace zepra {

TextScreen textScreen;

void ScreenInit() {}
void ScreenInitSchemePalette() {}
void ScreenReset() {}
void ClearScreen() {}
void SetDefaultPalette() {}
int QueryLastRow() { return textScreen.LastRow; }
int IsJapaneseMode() { return 1; }
int DosMajorVersion() { return 5; }
void PutText(int, int, std::string_view, std::uint8_t, int) {}
void PutTextNoRefresh(int, int, std::string_view, std::uint8_t, int) {}
void RefreshCells(std::size_t, std::size_t) {}
void PutBlanks(int, int, int) {}
void PutBlanksOnWindow(int, int, int) {}
void PutTagMark(int, int) {}
void PaintSpan(int, int, int, int) {}
void ScrollUp(int, int, int, int) {}
void ScrollDown(int, int, int, int) {}
void ShowCursor() {}
void HideCursor() {}
void SetCursorShape(int, int) {}
void SetCursor(int, int) {}

}  // namespace zepra

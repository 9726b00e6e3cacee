/*
 * Hands the viewer its start-up options as references into startupOptions, so each call sees the
 * current value, and ends the program with a message when memory runs out.
 */
#include "viewer/viewer_env.h"

#include "state/program_state.h"
#include "state/program_end.h"
#include "platform/dos_console.h"
#include "screen/text_screen.h"
#include "viewer/view_texts.h"

namespace zepra {

const std::string& ViewerEditInsertMode() { return startupOptions.editInsertMode; }
const std::string& ViewerBarRowOption() { return startupOptions.viewerBarRow; }
const std::string& ViewerLineEndsOption() { return startupOptions.viewerLineEnds; }
const std::string& ViewerTabWidthOption() { return startupOptions.viewerTabWidth; }
const std::string& ViewerNameCaseOption() { return startupOptions.nameCase; }

void EndForInsufficientMemory() {
  ScreenInit();
  dos::DisplayString(viewer_text::kInsufficientMemory);
  ShowCursor();
  // Must not return, because the header declares this function noreturn.
  EndProgram(0);
}

}  // namespace zepra

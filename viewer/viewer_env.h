// What the viewer takes from the program driver: the option strings of the
// start-up, the Ctrl+Break vector, and the way out for a fatal shortage of
// memory. Start-up points the hooks at its own operations.
#pragma once

#include <string>

namespace zepra {

struct ViewerHooks {
  void (*hookBreakVector)() = nullptr;    // while the viewer's frame is up
  void (*unhookBreakVector)() = nullptr;  // when the view ends
  // The shutdown sequence; std::exit when none is set.
  void (*shutdown)(int exitCode) = nullptr;
};
extern ViewerHooks viewerHooks;

const std::string& ViewerEditInsertMode();
const std::string& ViewerBarRowOption();
const std::string& ViewerLineEndsOption();
const std::string& ViewerTabWidthOption();
const std::string& ViewerNameCaseOption();

// Screen reset, "Insufficient memories." through DOS, cursor shown, the
// expanded memory released, then the program ends with exit code 0.
[[noreturn]] void EndForInsufficientMemory();

}  // namespace zepra

// What the viewer takes from the program driver: the option strings of the
// start-up and the way out for a fatal shortage of memory.
#pragma once

#include <string>

namespace zepra {

const std::string& ViewerEditInsertMode();
const std::string& ViewerBarRowOption();
const std::string& ViewerLineEndsOption();
const std::string& ViewerTabWidthOption();
const std::string& ViewerNameCaseOption();

// Screen reset, "Insufficient memories." through DOS, cursor shown, the
// expanded memory released, then the shutdown sequence with exit code 0.
[[noreturn]] void EndForInsufficientMemory();

}  // namespace zepra

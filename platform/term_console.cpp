#include "platform/headless_console.h"

namespace zepra::bios {

// Placeholder until the terminal backend is in.
Console& UseTerminalConsole() { return UseConsole(std::make_unique<HeadlessConsole>(80, 25)); }

}  // namespace zepra::bios

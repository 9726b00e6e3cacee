#include "app/main_loop.h"

namespace zepra {

// Placeholder until the list exists: start-up is followed by shutdown.
int MainCommandLoop() { return 0; }

}  // namespace zepra

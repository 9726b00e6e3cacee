#include "listui/list_screen.h"

namespace zepra {

// Placeholder until the list screen exists.
void DrawListScreen() {}

}  // namespace zepra

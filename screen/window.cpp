#include "screen/window.h"

namespace zepra {

bool HasShadow(int, int) { return false; }
SavedArea OpenWindow(int, int, int, int) { return {}; }
SavedArea SaveArea(int, int, int, int) { return {}; }
void RestoreArea(int, int, int, int, SavedArea&&) {}
void SaveAreaInto(int, int, int, int, std::uint16_t*) {}
void RestoreAreaFrom(int, int, int, int, const std::uint16_t*) {}

}  // namespace zepra

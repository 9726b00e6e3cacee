/*
 * Holds the shared colour scheme; a reset assigns a newly built default.
 */
#include "state/color_scheme.h"

namespace zepra {

ColorScheme colorScheme;

void SetDefaultColors() { colorScheme = ColorScheme{}; }

}  // namespace zepra

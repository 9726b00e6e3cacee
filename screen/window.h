// Framed windows with a drop shadow that save the cells they cover; they
// nest strictly (close in reverse order of opening).
#pragma once

#include <cstdint>
#include <vector>

namespace zepra {

// The saved cells of a window's rectangle (widened by the shadow), row after
// row, exactly as they lay in the cell buffer.
using SavedArea = std::vector<std::uint16_t>;

bool HasShadow(int right, int bottom);
SavedArea OpenWindow(int left, int top, int right, int bottom);
SavedArea SaveArea(int left, int top, int right, int bottom);
// Same rectangle as the matching OpenWindow/SaveArea; consumes the area.
void RestoreArea(int left, int top, int right, int bottom, SavedArea&& saved);

// For the critical-error box: no widening, no allocation. The buffer holds
// (right - left + 1) x (bottom - top + 1) cells.
void SaveAreaInto(int left, int top, int right, int bottom, std::uint16_t* buffer);
void RestoreAreaFrom(int left, int top, int right, int bottom, const std::uint16_t* buffer);

}  // namespace zepra

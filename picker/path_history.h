// The extraction destinations the user chose, shared with the sibling file
// manager in siblingHome + "DORVEK.PHS" (one full path a line, oldest
// first, CR LF line ends).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zepra {

constexpr int kHistoryEntries = 45;
constexpr std::size_t kHistoryEntryLength = 66;
constexpr std::int16_t kHistoryUnavailable = -9;  // nextSlot in the standalone form

struct PathHistory {
  std::array<std::string, kHistoryEntries> entries;  // 0 the oldest
  std::int16_t count = 0;
  std::int16_t nextSlot = 0;  // count, 44 when full, kHistoryUnavailable
};

extern PathHistory pathHistory;

inline bool HistoryAvailable() { return pathHistory.nextSlot != kHistoryUnavailable; }

// Fills pathHistory from siblingHome + "DORVEK.PHS"; a missing file gives
// an empty history.
void LoadPathHistory();

// Records FullPath(path) as the newest entry (moving an entry equal without
// regard to ASCII case) and rewrites the file. Nothing happens when the
// history is unavailable or the full path cannot be made; a full path
// longer than an entry holds is not recorded rather than cut into another
// path.
void AddToHistory(std::string_view path);

}  // namespace zepra

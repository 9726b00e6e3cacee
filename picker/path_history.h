// The extraction destinations the user chose, shared with the sibling file
// manager in siblingHome + "DORVEK.PHS" (one full path a line, oldest
// first, CR LF line ends), or kept in the program's own file of the same
// format when it was started without the sibling.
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
  // The file read and rewritten: empty for siblingHome + "DORVEK.PHS"; the
  // program's own file is replaced in one step, so a run that ends while
  // writing, or two runs at once, never leave half a history.
  std::string file;
  bool ownFile = false;
};

extern PathHistory pathHistory;

inline bool HistoryAvailable() { return pathHistory.nextSlot != kHistoryUnavailable; }

// Fills pathHistory from siblingHome + "DORVEK.PHS"; a missing file gives
// an empty history.
void LoadPathHistory();
// The same from the program's own history file (a DOS path, in the same
// format), for the standalone form; updates replace that file in one step.
void LoadOwnPathHistory(std::string_view dosPath);

// Records FullPath(path) as the newest entry (moving an entry equal without
// regard to ASCII case) and rewrites the file. Nothing happens when the
// history is unavailable or the full path cannot be made; a full path
// longer than an entry holds is not recorded rather than cut into another
// path.
void AddToHistory(std::string_view path);

}  // namespace zepra

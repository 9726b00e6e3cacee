// The path history as a window of pages to pick a destination from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "picker/path_history.h"

namespace zepra {

// Shows entries 0..count-1 (oldest first) and an empty row after the newest,
// on pages of 15 rows, opening on the last page with the bar on the empty
// row. The chosen entry (the empty row gives an empty text), or nullopt on
// Esc. The entries are put into the name case in place as they are shown.
// Never opened with count 0.
std::optional<std::string> HistoryWindow(std::string_view title,
                                         std::array<std::string, kHistoryEntries>& entries, int count);

}  // namespace zepra

// The list order: a program-wide sort mode applied by every reader after it
// has read an archive. Whatever the order, archives come first: LZH, ZIP,
// ARC, then everything else.
#pragma once

#include <cstdint>
#include <string_view>

#include "catalog/member_table.h"

namespace zepra {

// 1 to 4 name, extension, size, date ascending; 5 the archive's order;
// 6 to 9 the same descending (ascending + 5).
using SortMode = std::int16_t;
inline constexpr SortMode kSortName = 1;
inline constexpr SortMode kSortExtension = 2;
inline constexpr SortMode kSortSize = 3;
inline constexpr SortMode kSortDate = 4;
inline constexpr SortMode kSortNone = 5;
inline constexpr SortMode kSortDescending = 5;  // added to an ascending mode

// Program-wide; 5 at start-up.
extern SortMode sortMode;

// 4 ".LZH", 2 ".ARC", 3 ".ZIP" (tested in that order), else 1; the name is
// upper-cased before the test.
int ArchivePriority(std::string_view name);

// Reorders rows 0 to n-1 by mode (quicksort, not stable); nothing for n <= 1
// or mode 5. Tags move with their rows.
void SortMembers(int n, MemberTable& table = memberTable, SortMode mode = sortMode);

}  // namespace zepra

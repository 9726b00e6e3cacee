// What every reader must leave in the member table, whatever the archive:
// a count in range, and rows whose text fields end inside their own arrays
// (a field without its NUL would run into the next one, which no sanitizer
// sees inside one struct) and fit the list's columns.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalog/member_table.h"

namespace zepra::fuzz {

inline void CheckMemberTable(const MemberTable& table, int count) {
  auto fail = [](const char* what, int row) {
    std::fprintf(stderr, "%s (row %d)\n", what, row);
    std::abort();
  };
  if (count < -1 || count > kMaxMembers) fail("count out of range", count);
  if (count >= 0 && table.count != count) fail("table count differs from the result", count);
  for (int i = 0; i < count; ++i) {
    const MemberEntry& e = table.entries[static_cast<std::size_t>(i)];
    if (strnlen(e.name, sizeof e.name) > 12) fail("name longer than 12 bytes", i);
    if (strnlen(e.originalSize, sizeof e.originalSize) == sizeof e.originalSize) fail("original size unterminated", i);
    if (strnlen(e.packedSize, sizeof e.packedSize) == sizeof e.packedSize) fail("packed size unterminated", i);
    if (strnlen(e.date, sizeof e.date) != 10) fail("date not 10 characters", i);
    if (strnlen(e.time, sizeof e.time) != 8) fail("time not 8 characters", i);
    if (e.tagged != '0') fail("a row read tagged", i);
    if (e.headerOffset < -1 || (e.headerOffset >= 0 && e.headerOffset >= table.archiveSize))
      fail("header offset outside the archive", i);
  }
}

}  // namespace zepra::fuzz

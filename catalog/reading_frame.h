// The frame every directory reader follows: the start, blank rows, and the
// finish (list bottom, sort, count).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "catalog/member_table.h"
#include "catalog/reader_hooks.h"
#include "catalog/readers.h"
#include "catalog/sorting.h"

namespace zepra::catalog_detail {

// Every row a reader fills is untagged, so the count of tags starts again
// as well.
inline void BeginRead(MemberTable& table) {
  table.archiveSize = 0;
  table.taggedCount = 0;
  table.leftOut = 0;
  if (readerHooks.beginRead) readerHooks.beginRead();
}

// The file could not be opened: nothing shown, no rows.
inline std::int16_t NotOpened(MemberTable& table) {
  table.count = 0;
  return kReadNotOpened;
}

// A blank row: texts empty, fixed-width fields blank, untagged, no directory.
// A member past the table's last row is read into a spare row, so that the
// readers walk on and count it.
inline MemberEntry& StartRow(MemberTable& table, std::int64_t row) {
  static MemberEntry spare;
  MemberEntry& e = row < kMaxMembers ? table.entries[static_cast<std::size_t>(row)] : spare;
  std::memset(&e, 0, sizeof e);
  std::memset(e.methodHead, ' ', sizeof e.methodHead);
  std::memset(e.methodTail, ' ', sizeof e.methodTail);
  std::memset(e.crc, ' ', sizeof e.crc);
  e.tagged = '0';
  e.headerOffset = -1;
  e.headerStart = -1;
  return e;
}

// members: every member read, listed or not.
inline std::int16_t FinishRead(MemberTable& table, std::int64_t members) {
  const int rows = static_cast<int>(std::min<std::int64_t>(members, kMaxMembers));
  table.leftOut = members - rows;
  table.count = static_cast<std::int16_t>(rows);
  if (readerHooks.placeListBottom) readerHooks.placeListBottom(rows);
  SortMembers(rows, table, sortMode);
  return static_cast<std::int16_t>(rows);
}

// A format error: the box, and 0 rows reported (filled rows stay). Past
// the last row it only ends the count: what is listed stands.
inline std::int16_t FormatError(MemberTable& table, int message, std::int64_t membersRead) {
  if (membersRead >= kMaxMembers) return FinishRead(table, membersRead);
  if (readerHooks.showErrorBox) readerHooks.showErrorBox(message);
  table.count = 0;
  table.leftOut = 0;
  return 0;
}

inline void SetMethod(MemberEntry& e, const char (&name)[10]) {
  std::memcpy(e.methodHead, name, 4);
  std::memcpy(e.methodTail, name + 4, 5);
}

}  // namespace zepra::catalog_detail

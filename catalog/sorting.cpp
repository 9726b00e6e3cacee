/*
 * Orders the member rows by archive type first and then by the key and direction of the sort mode.
 * SortMembers picks a comparison, sorts light records that point into the table, and copies the
 * rows back in that order. The extension, size and date comparisons fall back to the name on a
 * tie.
 */
#include "catalog/sorting.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text/sjis.h"

namespace zepra {

SortMode sortMode = kSortNone;

int ArchivePriority(std::string_view name) {
  std::string upper(name);
  StrUpperSjis(upper);
  // Looks for the text anywhere in the name, so A.LZH.BAK also gets 4.
  if (upper.find(".LZH") != std::string::npos) return 4;
  if (upper.find(".ARC") != std::string::npos) return 2;
  if (upper.find(".ZIP") != std::string::npos) return 3;
  return 1;
}

namespace {

// strcmp over unsigned bytes, at most limit bytes.
int CompareBytes(const char* a, const char* b, std::size_t limit) {
  for (std::size_t i = 0; i < limit; ++i) {
    // Compared as unsigned so that bytes of 80h and up sort after ASCII whatever the sign of char.
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

int CompareNames(const MemberEntry& a, const MemberEntry& b) {
  return CompareBytes(a.name, b.name, sizeof a.name);
}

int CompareExtensions(const MemberEntry& a, const MemberEntry& b) {
  // No Shift_JIS trail byte equals '.', so a plain byte search cannot stop inside a character.
  const char* da = std::strchr(a.name, '.');
  const char* db = std::strchr(b.name, '.');
  if (!da != !db) return da ? 1 : -1;  // the name without a dot comes first
  if (da && db) {
    if (int c = CompareBytes(da, db, 4); c != 0) return c;
  }
  return CompareNames(a, b);
}

int CompareSizes(const MemberEntry& a, const MemberEntry& b) {
  // The texts are not padded, so as bytes "100" would sort before "99".
  const unsigned long long sa = std::strtoull(a.originalSize, nullptr, 10);
  const unsigned long long sb = std::strtoull(b.originalSize, nullptr, 10);
  if (sa != sb) return sa < sb ? -1 : 1;
  return CompareNames(a, b);
}

int CompareDates(const MemberEntry& a, const MemberEntry& b) {
  // Zero-padded, year-first text is already in time order when compared as bytes.
  if (int c = CompareBytes(a.date, b.date, sizeof a.date); c != 0) return c;
  if (int c = CompareBytes(a.time, b.time, sizeof a.time); c != 0) return c;
  return CompareNames(a, b);
}

using KeyCompare = int (*)(const MemberEntry&, const MemberEntry&);

KeyCompare KeyFor(SortMode mode) {
  // Mode 8 becomes 3, size; 5 and values outside 1 to 9 reach the default and leave the table
  // unsorted.
  switch (mode > kSortNone ? mode - kSortDescending : mode) {
    case kSortName: return CompareNames;
    case kSortExtension: return CompareExtensions;
    case kSortSize: return CompareSizes;
    case kSortDate: return CompareDates;
    default: return nullptr;
  }
}

}  // namespace

void SortMembers(int n, MemberTable& table, SortMode mode) {
  KeyCompare key = KeyFor(mode);
  if (n <= 1 || key == nullptr) return;
  n = std::min(n, kMaxMembers);
  const bool descending = mode > kSortNone;

  // Priorities are worked out once per row rather than in every comparison.
  struct Row {
    int priority;
    const MemberEntry* entry;
  };
  std::vector<Row> rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const MemberEntry& e = table.entries[static_cast<std::size_t>(i)];
    rows[static_cast<std::size_t>(i)] = {ArchivePriority(e.name), &e};
  }
  // Archives first in both directions; only the key follows the direction.
  std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    if (a.priority != b.priority) return a.priority > b.priority;
    // Swapping the arguments, rather than negating the test, keeps equal rows false both ways, as
    // std::sort requires.
    return descending ? key(*b.entry, *a.entry) < 0 : key(*a.entry, *b.entry) < 0;
  });
  // The records point into the table, so the rows are gathered in a copy before any is
  // overwritten.
  std::vector<MemberEntry> sorted;
  sorted.reserve(rows.size());
  for (const Row& r : rows) sorted.push_back(*r.entry);
  std::copy(sorted.begin(), sorted.end(), table.entries.begin());
}

}  // namespace zepra

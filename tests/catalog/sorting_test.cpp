/*
 * Checks the member sort and the archive ranking that goes ahead of the chosen key. Rows written
 * as short literals become a table, are sorted in place and are read back as names, so a case
 * compares a whole order at once. Ranked names lead in both directions, and equal keys fall back
 * on the name. A large table full of duplicates then shows that rows are neither lost nor doubled.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "catalog/sorting.h"
#include "fixtures.h"

namespace zepra::test {
namespace {

// The defaults let a case set only the column it sorts on; the others are then equal and the name
// breaks ties.
struct Member {
  const char* name;
  const char* size = "0";
  const char* date = "1994-03-07";
  const char* time = "09:05:30";
};

// Appends through count, which has to start at zero; the caller must not pass more members than
// entries holds. snprintf cuts long text to its field and still terminates it.
std::unique_ptr<MemberTable> TableOf(const std::vector<Member>& members) {
  auto t = std::make_unique<MemberTable>();
  for (const Member& m : members) {
    MemberEntry& e = t->entries[static_cast<std::size_t>(t->count++)];
    std::snprintf(e.name, sizeof e.name, "%s", m.name);
    std::snprintf(e.originalSize, sizeof e.originalSize, "%s", m.size);
    std::snprintf(e.date, sizeof e.date, "%s", m.date);
    std::snprintf(e.time, sizeof e.time, "%s", m.time);
    e.tagged = '0';
  }
  return t;
}

std::vector<std::string> Names(const MemberTable& t) {
  std::vector<std::string> v;
  for (int i = 0; i < t.count; ++i) v.push_back(t.entries[static_cast<std::size_t>(i)].name);
  return v;
}

using Names_ = std::vector<std::string>;

TEST(SortMembers, ExamplesOfEveryOrder) {
  const std::vector<Member> archives = {{"B.TXT"}, {"A.LZH"}, {"C.ZIP"}, {"D.ARC"}, {"A.TXT"}};
  const std::vector<Member> exts = {{"MAKEFILE"}, {"A.C"}, {"B.ASM"}, {"C.C"}};
  // As text, "1000" would come before "900". B and D tie, so the name decides: B, D going up and
  // D, B going down.
  const std::vector<Member> sizes = {{.name = "A", .size = "1000"}, {.name = "B", .size = "900"}, {.name = "C", .size = "-1"}, {.name = "D", .size = "900"}};
  // D has the latest time but the earliest date, so the date must be compared first. A and C
  // differ only in name.
  const std::vector<Member> dates = {{.name = "C", .time = "10:00:00"}, {.name = "B", .time = "09:00:00"},
                                     {.name = "A", .time = "10:00:00"},
                                     {.name = "D", .date = "1993-12-31", .time = "23:59:58"}};
  struct Case { const char* what; std::vector<Member> members; SortMode mode; Names_ expected; };
  const Case cases[] = {
      {"name up", archives, kSortName, {"A.LZH", "C.ZIP", "D.ARC", "A.TXT", "B.TXT"}},
      {"name down", archives, kSortName + kSortDescending, {"A.LZH", "C.ZIP", "D.ARC", "B.TXT", "A.TXT"}},
      {"ext up", exts, kSortExtension, {"MAKEFILE", "B.ASM", "A.C", "C.C"}},
      {"ext down", exts, kSortExtension + kSortDescending, {"C.C", "A.C", "B.ASM", "MAKEFILE"}},
      // Numeric, unsigned: -1 is 4294967295.
      {"size up", sizes, kSortSize, {"B", "D", "A", "C"}},
      {"size down", sizes, kSortSize + kSortDescending, {"C", "A", "D", "B"}},
      {"date up", dates, kSortDate, {"D", "B", "A", "C"}},
      {"date down", dates, kSortDate + kSortDescending, {"C", "A", "B", "D"}},
      {"archive order", archives, kSortNone, {"B.TXT", "A.LZH", "C.ZIP", "D.ARC", "A.TXT"}},
      {"one member", {{"Z"}}, kSortName, {"Z"}},
      // Archive marks anywhere in the name; LZH is tested before ARC.
      {"marks", {{"X"}, {"A.ARC.LZH"}, {"B.ZIPX"}, {"C.ARCZ"}}, kSortName, {"A.ARC.LZH", "B.ZIPX", "C.ARCZ", "X"}},
      // Extension: first dot, at most the dot and three characters, then name.
      {"ext first dot", {{"B.TAR.GZ"}, {"A.TARX"}, {"C.TA"}}, kSortExtension, {"C.TA", "A.TARX", "B.TAR.GZ"}},
      // Unsigned bytes: double-byte names come after ASCII.
      {"bytes", {{"\x83\x41"}, {"Z"}, {"\xB1"}}, kSortName, {"Z", "\x83\x41", "\xB1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = TableOf(c.members);
    SortMembers(t->count, *t, c.mode);
    EXPECT_EQ(Names(*t), c.expected);
  }
}

TEST(SortMembers, TagsMoveWithTheirRows) {
  auto t = TableOf({{"C"}, {"B"}, {"A"}});
  t->entries[0].tagged = '1';
  SortMembers(3, *t, kSortName);
  EXPECT_EQ(Names(*t), (Names_{"A", "B", "C"}));
  EXPECT_EQ(t->entries[2].tagged, '1');
  EXPECT_EQ(t->entries[0].tagged, '0');
}

TEST(SortMembers, FullTableWithManyEqualKeys) {
  std::vector<Member> many;
  const char* names[] = {"A.LZH", "B.C", "B.C", "C", "D.ZIP", "E.ARC"};
  for (int i = 0; i < 512; ++i) many.push_back({.name = names[i % 6], .size = i % 2 ? "10" : "9"});
  for (SortMode mode = 1; mode <= 9; ++mode) {
    // Archive order leaves the priorities mixed, so the falling check below would not hold.
    if (mode == kSortNone) continue;
    SCOPED_TRACE(mode);
    auto t = TableOf(many);
    SortMembers(512, *t, mode);
    // Archives first in every direction, and no row lost or doubled.
    std::map<std::string, int> seen;
    // One above the highest priority, 4, so the first row passes whatever it is.
    int last = 5;
    for (int i = 0; i < 512; ++i) {
      int p = ArchivePriority(t->entries[static_cast<std::size_t>(i)].name);
      EXPECT_LE(p, last);
      last = p;
      ++seen[t->entries[static_cast<std::size_t>(i)].name];
    }
    // 512 is 85 rounds of six names plus two, so the first two slots occur 86 times and the others
    // 85. B.C fills the second and third: 86 + 85 = 171.
    EXPECT_EQ(seen["B.C"], 171);
    EXPECT_EQ(seen["A.LZH"], 86);
  }
}

// A.ARC.ZIP gets 2, not 3: the ARC mark wins over ZIP wherever each stands. Lower case counts as
// well.
TEST(ArchivePriority, Table) {
  EXPECT_EQ(ArchivePriority("a.lzh"), 4);
  EXPECT_EQ(ArchivePriority("A.ZIP"), 3);
  EXPECT_EQ(ArchivePriority("A.ARC"), 2);
  EXPECT_EQ(ArchivePriority("A.ARC.ZIP"), 2);
  EXPECT_EQ(ArchivePriority("README"), 1);
}

}  // namespace
}  // namespace zepra::test

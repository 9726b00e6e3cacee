/*
 * Checks the tag operations and text formatters of the member table. The tag tests build a small
 * table, run operations on it in sequence, and after each step compare the marks of its rows, read
 * as one string, and often the running count too. The formatting test feeds raw values to the
 * formatters and compares the text they leave in fixed-size buffers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "catalog/member_table.h"
#include "catalog/sorting.h"
#include "fixtures.h"

namespace zepra::test {
namespace {

std::unique_ptr<MemberTable> TableOf(std::initializer_list<const char*> tags) {
  auto t = std::make_unique<MemberTable>();
  int i = 0;
  for (const char* tag : tags) {
    t->entries[static_cast<std::size_t>(i++)].tagged = *tag;
    // Only '1' counts as tagged here, so a table with another mark must have its count set by the
    // test itself.
    t->taggedCount = static_cast<std::int16_t>(t->taggedCount + (*tag == '1'));
  }
  t->count = static_cast<std::int16_t>(i);
  return t;
}

std::string Tags(const MemberTable& t) {
  std::string s;
  for (int i = 0; i < t.count; ++i) s += t.entries[static_cast<std::size_t>(i)].tagged;
  return s;
}

TEST(TagOperations, ToggleTagAllOrNoneInvert) {
  auto t = TableOf({"0", "0", "0"});
  ToggleTag(1, *t);
  EXPECT_EQ(Tags(*t), "010");
  EXPECT_EQ(t->taggedCount, 1);
  TagAllOrNone(*t);  // one tagged: untag everything
  EXPECT_EQ(Tags(*t), "000");
  EXPECT_EQ(t->taggedCount, 0);
  TagAllOrNone(*t);  // none tagged: tag all
  EXPECT_EQ(Tags(*t), "111");
  EXPECT_EQ(t->taggedCount, 3);
  ToggleTag(0, *t);
  ToggleTag(7, *t);  // beyond the rows: nothing
  EXPECT_EQ(Tags(*t), "011");
  EXPECT_EQ(t->taggedCount, 2);
  InvertTags(*t);
  EXPECT_EQ(Tags(*t), "100");
  EXPECT_EQ(t->taggedCount, 1);
  InvertTags(*t);
  EXPECT_EQ(Tags(*t), "011");
  EXPECT_EQ(t->taggedCount, 2);
  ClearAllTags(*t);
  EXPECT_EQ(Tags(*t), "000");
  EXPECT_EQ(t->entries[511].tagged, '0');
}

TEST(TagOperations, InvertTreatsAnyMarkOtherThanZeroAsTagged) {
  auto t = TableOf({"0", "x"});
  // TableOf counted nothing for 'x', so the count is raised by hand to agree with a row that
  // InvertTags takes as tagged.
  t->taggedCount = 1;
  InvertTags(*t);
  EXPECT_EQ(Tags(*t), "10");
  EXPECT_EQ(t->taggedCount, 1);
  ToggleTag(0, *t);
  EXPECT_EQ(t->taggedCount, 0);
}

TEST(Formatting, DatesTimesSizesCrcs) {
  char date[11];
  FormatDosDate(DosDate(1994, 3, 7), date);
  EXPECT_STREQ(date, "1994-03-07");
  // Years count from 1980, so 44 gives 2024; month 13 is printed as it stands.
  FormatDosDate(static_cast<std::uint16_t>((44 << 9) | (13 << 5) | 31), date);
  EXPECT_STREQ(date, "2024-13-31");  // no range test
  FormatDosDate(0xFFFF, date);
  EXPECT_STREQ(date, "2107-15-31");
  char time[9];
  FormatDosTime(DosTime(9, 5, 30), time);
  EXPECT_STREQ(time, "09:05:30");
  FormatDosTime(0xFFFF, time);
  // Seconds are stored halved: all five bits set give 31, shown as 62.
  EXPECT_STREQ(time, "31:63:62");

  // Unsigned and wide: a size of 2 GB or more never wraps into a negative
  // text, and ZIP64 sizes beyond 4 GB keep every digit.
  struct SizeCase { std::uint64_t value; const char* text; };
  const SizeCase sizes[] = {{0, "0"}, {99999999, "99999999"}, {100000000, "100000000"},
                            {0x7FFFFFFF, "2147483647"}, {0x80000000u, "2147483648"}, {0xFFFFFFFFu, "4294967295"},
                            {5000000000u, "5000000000"}, {UINT64_MAX, "18446744073709551615"}};
  for (const SizeCase& c : sizes) {
    MemberEntry e{};
    // Filling the entry with 'Z' makes a write past the end of originalSize visible in packedSize.
    std::memset(&e, 'Z', sizeof e);
    FormatSize(c.value, e.originalSize);
    EXPECT_STREQ(e.originalSize, c.text);
    EXPECT_EQ(e.packedSize[0], 'Z');  // the next field is untouched
  }

  const std::uint8_t bytes[] = {0x12, 0x34, 0xAB, 0xCD};
  char crc[8];
  FormatCrc(bytes, 4, crc);
  // The eight digits fill the buffer with no terminator, so the length is given explicitly.
  EXPECT_EQ(std::string(crc, 8), "1234ABCD");
}

}  // namespace
}  // namespace zepra::test

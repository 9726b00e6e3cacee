#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "catalog/readers.h"
#include "catalog/sorting.h"
#include "fixtures.h"

namespace zepra::test {
namespace {

class LzhReader : public ::testing::Test {
 protected:
  void SetUp() override { ::unsetenv("TZ"); sortMode = kSortNone; }

  // Reads content written as one file; the rows stay in table.
  int Read(const Bytes& content) {
    path = DosPath(dir.Write("a.lzh", content));
    return ReadLzhDirectory(path, *table);
  }
  const MemberEntry& Row(int i) const { return table->entries[static_cast<std::size_t>(i)]; }
  std::string Dir(int i) const { return LzhMemberDirectory(i, path, *table); }

  TempDir dir;
  std::string path;
  std::unique_ptr<MemberTable> table = std::make_unique<MemberTable>();
  ErrorBoxRecorder boxes;
};

TEST_F(LzhReader, PlainArchiveListsEveryField) {
  Bytes a = LzhMember().name("readme.txt").data("0123456789").originalSize(25).crc(0xA1B2).bytes() +
            LzhMember().level(1).name("B.C").bytes() + std::string(1, '\0');
  ASSERT_EQ(Read(a), 2);
  EXPECT_EQ(table->count, 2);
  EXPECT_EQ(table->archiveSize, static_cast<std::int32_t>(a.size()));
  const MemberEntry& e = Row(0);
  EXPECT_EQ(Name(e), "README.TXT");
  EXPECT_STREQ(e.originalSize, "25");
  EXPECT_STREQ(e.packedSize, "10");
  EXPECT_STREQ(e.date, "1994-03-07");
  EXPECT_STREQ(e.time, "09:05:30");
  EXPECT_EQ(Method(e), "a--w-lh5-");
  EXPECT_EQ(Crc(e, 4), "A1B2");
  EXPECT_EQ(e.tagged, '0');
  EXPECT_EQ(e.headerOffset, -1);
  EXPECT_EQ(Name(Row(1)), "B.C");
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LzhReader, FirstHeaderIsFoundBehindStubsAndPadding) {
  const Bytes member = LzhMember().name("X.EXE").bytes();
  struct Case { const char* what; Bytes content; };
  const Case cases[] = {
      {"plain", member},
      {"stub then archive", ExeStub(1500) + member},
      {"stub, padding, archive", ExeStub(1500, 333) + member},
      {"stub of whole pages", ExeStub(1024) + member},
      {"garbage before archive", Bytes("hello world") + member},
      // A pattern whose header would start before the file is passed over.
      {"pattern at offset 0", Bytes("-lh5-") + member},
      {"pattern at offset 1", Bytes("x-lz5-") + member},
      // Scanned across the 64 KiB blocks of the search.
      {"long padding", ExeStub(700, 64 * 1024 - 3) + member},
      {"longer padding", ExeStub(700, 200 * 1024 + 1) + member},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Read(c.content), 1);
    EXPECT_EQ(Name(Row(0)), "X.EXE");
  }
}

TEST_F(LzhReader, HeaderIdSplitAcrossSearchBlocksIsFound) {
  // The first block of the search is 512 bytes from the end of the image,
  // the next ones 64 KiB after the 4 bytes kept from the one before.
  for (std::size_t boundary : {std::size_t{0}, std::size_t{64 * 1024 - 4}}) {
    for (std::size_t padding = boundary + 500; padding <= boundary + 515; ++padding) {
      SCOPED_TRACE(padding);
      ASSERT_EQ(Read(ExeStub(700, padding) + LzhMember().name("X").bytes()), 1);
      EXPECT_EQ(Name(Row(0)), "X");
    }
  }
}

TEST_F(LzhReader, FilesWithoutHeaderPatternListNothingQuietly) {
  for (const Bytes& content : {Bytes(), Bytes("-l"), Bytes("ab-lh5"), Bytes("MZ"), Bytes("x-lq5-y"),
                               ExeStub(600)}) {
    EXPECT_EQ(Read(content), 0);
  }
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LzhReader, UnknownMissingFile) {
  EXPECT_EQ(ReadLzhDirectory(DosPath((dir.path() / "none.lzh").string()), *table), -1);
  EXPECT_EQ(table->archiveSize, 0);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LzhReader, MethodIdShapes) {
  struct Case { const char* method; int level; int rows; };
  const Case cases[] = {
      {"-lh5-", 0, 1}, {"-lz5-", 0, 1}, {"-lzs-", 1, 1}, {"-pm0-", 0, 1},
      {"-lhd-", 2, 1}, {"-xyz-", 1, 1},  // fifth character '-' is enough
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    ASSERT_EQ(Read(LzhMember().bytes() + LzhMember().level(c.level).method(c.method).bytes()), 1 + c.rows);
    EXPECT_EQ(std::string(Row(1).methodTail, 5), c.method);
  }
  EXPECT_TRUE(boxes.shown.empty());
  // The first header is found by its -lh?- or -lz?- id alone.
  EXPECT_EQ(Read(LzhMember().method("-pm0-").bytes()), 0);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LzhReader, BadHeaderAfterGoodOnesShowsBoxZeroAndReportsNothing) {
  struct Case { const char* what; Bytes bad; };
  const Case cases[] = {
      {"method", LzhMember().method("-lh5x").bytes().replace(2, 1, "x")},
      {"level 3", LzhMember().level(1).bytes().replace(20, 1, "\x03")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    EXPECT_EQ(Read(LzhMember().bytes() + c.bad), 0);
    EXPECT_EQ(boxes.shown, std::vector<int>{kErrorNotLzh});
    EXPECT_EQ(table->count, 0);
  }
}

TEST_F(LzhReader, LevelOnePackedSizeIncludesExtendedHeaders) {
  ASSERT_EQ(Read(LzhMember().level(1).dir("SRC\xFF").data("12345").bytes()), 1);
  EXPECT_STREQ(Row(0).packedSize, "12");  // 7 bytes of directory header + 5 of data
  EXPECT_STREQ(Row(0).originalSize, "5");
}

TEST_F(LzhReader, AttributeLetters) {
  struct Case { int level; std::uint8_t attribute; std::optional<std::uint8_t> ext40; const char* letters; };
  const Case cases[] = {
      {0, 0x20, {}, "a--w"},   {0, 0x21, {}, "a--o"}, {0, 0x06, {}, "-shw"},
      {0, 0x27, {}, "asho"},   {1, 0x00, {}, "---w"}, {1, 0x20, 0x21, "a--o"},
      {2, 0x20, {}, "a--w"},   {2, 0x20, 0x06, "-shw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    LzhMember m;
    m.level(c.level).attribute(c.attribute);
    if (c.ext40) m.extAttribute(*c.ext40);
    ASSERT_EQ(Read(m.bytes()), 1);
    EXPECT_EQ(std::string(Row(0).methodHead, 4), c.letters);
  }
}

// Stored in UTC, shown in the host's local time as every Linux program has
// it: TZ as glibc reads it, else /etc/localtime.
TEST_F(LzhReader, LevelTwoTimeIsTheHostsLocalTime) {
  const std::uint32_t noonUtc = 1117627200;  // 2005-06-01 12:00:00 UTC
  struct Case { const char* tz; const char* date; const char* time; };
  const Case cases[] = {
      {"JST-9", "2005-06-01", "21:00:00"},
      {"GMT0", "2005-06-01", "12:00:00"},
      {"EST5", "2005-06-01", "07:00:00"},
      {"EST5EDT", "2005-06-01", "08:00:00"}, // daylight saving in June
      {"PST8PDT", "2005-06-01", "05:00:00"},
      {"IST-5:30", "2005-06-01", "17:30:00"},
      {"UTC", "2005-06-01", "12:00:00"},
      {"Asia/Tokyo", "2005-06-01", "21:00:00"},
      {"Europe/Berlin", "2005-06-01", "14:00:00"},
      {"", "2005-06-01", "12:00:00"},          // empty: UTC, as glibc has it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    ::setenv("TZ", c.tz, 1);
    ASSERT_EQ(Read(LzhMember().level(2).unixTime(noonUtc).bytes()), 1);
    EXPECT_STREQ(Row(0).date, c.date);
    EXPECT_STREQ(Row(0).time, c.time);
  }
  // Unset: the zone of /etc/localtime.
  ::unsetenv("TZ");
  ::tzset();
  const std::time_t t = noonUtc;
  std::tm local {};
  ASSERT_NE(::localtime_r(&t, &local), nullptr);
  char expected[9];
  std::snprintf(expected, sizeof expected, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  ASSERT_EQ(Read(LzhMember().level(2).unixTime(noonUtc).bytes()), 1);
  EXPECT_STREQ(Row(0).time, expected);
}

TEST_F(LzhReader, DaylightSavingEdgesOfTheZone) {
  // 2005: first Sunday in April is the 3rd, last Sunday in October the 30th.
  ::setenv("TZ", "EST5EDT", 1);
  struct Case { std::uint32_t utc; const char* time; const char* date; };
  const Case cases[] = {
      {1112511599, "01:59:59", "2005-04-03"},  // 06:59:59 UTC, still standard
      {1112511600, "03:00:00", "2005-04-03"},  // 07:00 UTC, 02:00 EST becomes 03:00 EDT
      {1130651999, "01:59:59", "2005-10-30"},  // 05:59:59 UTC, last second of EDT
      {1130652000, "01:00:00", "2005-10-30"},  // 06:00 UTC, back to EST
      {1104537600, "19:00:00", "2004-12-31"},  // 2005-01-01 00:00 UTC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utc);
    ASSERT_EQ(Read(LzhMember().level(2).unixTime(c.utc).bytes()), 1);
    EXPECT_STREQ(Row(0).time, c.time);
    EXPECT_STREQ(Row(0).date, c.date);
  }
}

TEST_F(LzhReader, StampsBeyond2038StillConvert) {
  ::setenv("TZ", "GMT0", 1);
  ASSERT_EQ(Read(LzhMember().level(2).unixTime(0xFFFFFFFFu).bytes()), 1);
  EXPECT_STREQ(Row(0).date, "2106-02-07");
  EXPECT_STREQ(Row(0).time, "06:28:15");
}

TEST_F(LzhReader, DirectoriesOfEveryLevel) {
  struct Case { const char* what; LzhMember member; const char* name; bool hasDir; const char* dir; };
  const Case cases[] = {
      {"level 0 name", LzhMember().level(0).name("SRC\\MAIN.C"), "MAIN.C", true, "SRC\\"},
      {"level 0 plain", LzhMember().level(0).name("main.c"), "MAIN.C", false, ""},
      {"level 1 header", LzhMember().level(1).name("main.c").dir("src\xFFsub\xFF"), "MAIN.C", true, "src\\sub\\"},
      {"level 1 name", LzhMember().level(1).name("EAS\\hello.txt"), "HELLO.TXT", true, "EAS\\"},
      {"level 2 header", LzhMember().level(2).name("UTIL.C").dir("SRC\xFFLIB\xFF"), "UTIL.C", true, "SRC\\LIB\\"},
      {"level 2 plain", LzhMember().level(2).name("util.c"), "UTIL.C", false, ""},
      {"no closing FFh", LzhMember().level(2).name("UTIL.C").dir("SRC\xFFLIB"), "UTIL.C", true, "SRC\\LIB\\"},
      {"directory entry", LzhMember().level(2).method("-lhd-").name("").dir("SRC\xFF").data(""), "", true, "SRC\\"},
      // 表 is 95h 5Ch: its trail byte is no separator.
      {"trail byte 5Ch", LzhMember().level(0).name("\x95\x5C.TXT"), "\x95\x5C.TXT", false, ""},
      {"trail byte in dir", LzhMember().level(0).name("\x95\x5C\\a.txt"), "A.TXT", true, "\x95\x5C\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Read(LzhMember().name("FIRST").bytes() + c.member.bytes()), 2);
    EXPECT_EQ(Name(Row(1)), c.name);
    EXPECT_EQ(Row(1).headerOffset, c.hasDir ? static_cast<std::int32_t>(LzhMember().name("FIRST").bytes().size()) : -1);
    EXPECT_EQ(Dir(1), c.dir);
    EXPECT_EQ(Dir(0), "");
  }
}

TEST_F(LzhReader, NamesAreCutAndUpperCasedWithoutTouchingDoubleByteCharacters) {
  struct Case { std::string stored; std::string shown; };
  const Case cases[] = {
      {"verylongname.txt", "VERYLONGNAME"},
      {"a\\b\\c\\longfilename.c", "LONGFILENAME"},
      // ア (83h 41h) keeps its trail byte 'A'; ａ-like trail bytes stay lower.
      {"\x83\x41x.txt", "\x83\x41X.TXT"},
      {"\x83\x61" "b.c", "\x83\x61" "B.C"},
      {std::string(200, 'q') + "\\deep.txt", "DEEP.TXT"},
      {std::string(230, 'z'), "ZZZZZZZZZZZZ"},  // level 0 holds at most 233
      // The cut never splits a double-byte character (表 is 95h 5Ch).
      {"abcdefghijk\x95\x5C.txt", "ABCDEFGHIJK"},
      {"abcdefghij\x95\x5C.txt", "ABCDEFGHIJ\x95\x5C"},
  };
  for (int level : {0, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.stored.substr(0, 20));
      ASSERT_EQ(Read(LzhMember().level(level).name(c.stored).bytes()), 1);
      EXPECT_EQ(Name(Row(0)), c.shown);
    }
  }
}

TEST_F(LzhReader, LongExtendedHeadersNeverOverrun) {
  const std::string longDir = std::string(300, 'd') + "\xFF" + std::string(40, 'e') + "\xFF";
  ASSERT_EQ(Read(LzhMember().level(2).name(std::string(120, 'n') + ".c").dir(longDir)
                     .extAttribute(0x21).ext(0x7F, std::string(1000, 'x')).bytes() +
                 LzhMember().name("NEXT").bytes()),
            2);
  EXPECT_EQ(Name(Row(0)), "NNNNNNNNNNNN");
  EXPECT_EQ(std::string(Row(0).methodHead, 4), "a--o");
  EXPECT_EQ(Dir(0), std::string(300, 'd') + "\\" + std::string(40, 'e') + "\\");
  EXPECT_EQ(Name(Row(1)), "NEXT");
}

TEST_F(LzhReader, TruncatedArchivesKeepTheRowsRead) {
  const Bytes two = LzhMember().name("ONE").bytes() + LzhMember().level(2).name("TWO").data(std::string(100, 'x')).bytes();
  for (std::size_t cut = two.size() - 1; cut > LzhMember().name("ONE").bytes().size(); cut -= 7) {
    SCOPED_TRACE(cut);
    int rows = Read(two.substr(0, cut));
    // The second header is complete once its data starts; its data may be cut.
    EXPECT_EQ(rows, cut >= two.size() - 100 ? 2 : 1);
    EXPECT_EQ(Name(Row(0)), "ONE");
  }
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LzhReader, EndMarkerAndZeroSizeChainsEnd) {
  EXPECT_EQ(Read(LzhMember().bytes() + Bytes(1, '\0') + LzhMember().bytes()), 1);
}

// Up to 9,999 rows in file order; the members after them are counted.
TEST_F(LzhReader, AtMost9999RowsInFileOrderTheRestCounted) {
  struct Case {
    int members, rows, leftOut;
  };
  for (const Case c : {Case{600, 600, 0}, Case{9999, 9999, 0}, Case{10050, 9999, 51}}) {
    Bytes a;
    for (int i = 0; i < c.members; ++i) a += LzhMember().level(i % 3).name("F" + std::to_string(i)).bytes();
    ASSERT_EQ(Read(a), c.rows) << c.members;
    EXPECT_EQ(table->leftOut, c.leftOut) << c.members;
    EXPECT_EQ(Name(Row(0)), "F0");
    EXPECT_EQ(Name(Row(c.rows - 1)), "F" + std::to_string(c.rows - 1));
  }
  EXPECT_TRUE(boxes.shown.empty());
  // Junk past the last row ends the count; what is listed stands.
  Bytes a;
  for (int i = 0; i < 10010; ++i) a += LzhMember().name("F" + std::to_string(i)).bytes();
  ASSERT_EQ(Read(a + std::string(40, 'j')), 9999);
  EXPECT_EQ(table->leftOut, 11);
  EXPECT_TRUE(boxes.shown.empty());
  // A read of a shorter archive forgets the count.
  EXPECT_EQ(Read(LzhMember().bytes()), 1);
  EXPECT_EQ(table->leftOut, 0);
}

TEST_F(LzhReader, RowsAreSortedByTheSortMode) {
  sortMode = kSortName;
  ASSERT_EQ(Read(LzhMember().name("B").bytes() + LzhMember().name("A").bytes() +
                 LzhMember().name("X.LZH").bytes()),
            3);
  EXPECT_EQ(Name(Row(0)), "X.LZH");
  EXPECT_EQ(Name(Row(1)), "A");
  EXPECT_EQ(Name(Row(2)), "B");
}

TEST_F(LzhReader, FrameHooksRunAroundTheRead) {
  std::vector<std::string> calls;
  // The size is reset before the key bar goes up; the list bottom is placed
  // before the rows are sorted.
  readerHooks.beginRead = [&] { calls.push_back("begin size " + std::to_string(table->archiveSize)); };
  readerHooks.placeListBottom = [&](int rows) {
    calls.push_back("bottom " + std::to_string(rows) + " first " + Name(Row(0)));
  };
  sortMode = kSortName;
  Read(LzhMember().name("B").bytes() + LzhMember().name("A").bytes());
  EXPECT_EQ(Name(Row(0)), "A");
  Read(LzhMember().bytes() + LzhMember().bytes().replace(2, 5, "xxxxx"));
  readerHooks = {};
  EXPECT_EQ(calls, (std::vector<std::string>{"begin size 0", "bottom 2 first B", "begin size 0"}));
}

}  // namespace
}  // namespace zepra::test

namespace zepra::test {
namespace {

TEST_F(LzhReader, ChainIsWalkedByItsOwnSizesPastAShortTotal) {
  // The total falls short of the directory header, of the name header, or
  // of all but the base header; the name and directory are still read and
  // the next member is found after the data.
  for (std::uint32_t shortBy : {2u, 9u, 25u}) {
    SCOPED_TRACE(shortBy);
    Bytes a = LzhMember().level(2).name("averylongname.txt").dir("SRC\xFF").data("12345").totalShortBy(shortBy).bytes() +
              LzhMember().level(2).name("next.c").bytes() + std::string(1, '\0');
    ASSERT_EQ(Read(a), 2);
    EXPECT_EQ(Name(Row(0)), "AVERYLONGNAM");
    EXPECT_STREQ(Row(0).packedSize, "5");
    EXPECT_EQ(Dir(0), "SRC\\");
    EXPECT_EQ(LzhMemberPath(0, path, *table), "SRC\\averylongname.txt");
    EXPECT_EQ(Name(Row(1)), "NEXT.C");
    EXPECT_TRUE(boxes.shown.empty());
  }
  // A total longer than the chain (padding) still places the data after it.
  Bytes padded = LzhMember().level(2).name("pad.txt").data("xy").bytes();
  padded.insert(padded.size() - 2, "\0", 1);
  padded[0] = static_cast<char>(padded[0] + 1);
  ASSERT_EQ(Read(padded + LzhMember().level(2).name("after").bytes()), 2);
  EXPECT_EQ(Name(Row(1)), "AFTER");
}

TEST_F(LzhReader, SelfExtractorCandidatesMustCheckOut) {
  const Bytes member = LzhMember().level(1).name("GPL-2").data(std::string(300, 'z')).bytes();
  Bytes badSum = LzhMember().name("FAKE").bytes();
  badSum[1] = static_cast<char>(badSum[1] + 1);
  struct Case { const char* what; Bytes stub; };
  const Case cases[] = {
      // explzh's Windows stub: "-lhd-" among its strings, a 0 before it.
      {"string in the stub", Bytes("wb\0\0-lhd-\0\0Bad table", 21)},
      {"bad checksum", badSum},
      {"sizes beyond the file", LzhMember().packedField(0x7FFFFFF0).name("BIG").bytes()},
      {"method id of another shape", Bytes("\x1e\x00-lh!-0123456789abcdef", 24)},
      {"level 2 total too small", Bytes("\x05\x00-lh5-0123456789abcd\x02\x00", 24)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Read(ExeStub(1500) + c.stub + std::string(40, '\0') + member), 1);
    EXPECT_EQ(Name(Row(0)), "GPL-2");
    EXPECT_EQ(Row(0).headerStart, static_cast<std::int64_t>(1500 + c.stub.size() + 40));
  }
  // A DOS self-extractor (archive at the image end) and a plain archive are
  // found where they were.
  ASSERT_EQ(Read(ExeStub(2048) + member), 1);
  EXPECT_EQ(Row(0).headerStart, 2048);
  // When no candidate checks out, the first is taken, as before: a
  // truncated archive still lists its member.
  ASSERT_EQ(Read(member.substr(0, member.size() - 100)), 1);
  EXPECT_EQ(Name(Row(0)), "GPL-2");
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LzhReader, MemberPathsGiveTheFullStoredName) {
  Bytes a = LzhMember().level(0).name("src\\averylongfilename.c").bytes() +
            LzhMember().level(0).name("Another-long-name.text").bytes() +
            LzhMember().level(1).name("level-one-long-name.doc").dir("Docs\xFFOld\xFF").bytes() +
            LzhMember().level(2).name("level-two-long-name.doc").bytes() +
            LzhMember().level(2).name("\x95\x5C\x8C\x76\x8E\x5A\x95\x5C\x8C\x76\x8E\x5A.txt").dir("\x95\x5C\xFF").bytes() +
            LzhMember().level(2).method("-lhd-").name("").dir("EMPTY\xFF").data("").bytes() +
            LzhMember().level(0).name(std::string("short.c\0junk", 12)).bytes() + std::string(1, '\0');
  ASSERT_EQ(Read(a), 7);
  const std::string want[] = {
      "src\\averylongfilename.c", "Another-long-name.text", "Docs\\Old\\level-one-long-name.doc",
      "level-two-long-name.doc", "\x95\x5C\\\x95\x5C\x8C\x76\x8E\x5A\x95\x5C\x8C\x76\x8E\x5A.txt", "EMPTY\\", "short.c"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(LzhMemberPath(i, path, *table), want[i]) << i;
  // Every row knows its header, with or without a directory.
  EXPECT_EQ(Row(0).headerStart, 0);
  EXPECT_EQ(Row(1).headerStart, static_cast<std::int64_t>(LzhMember().level(0).name("src\\averylongfilename.c").bytes().size()));
  for (int i = 2; i < 7; ++i) EXPECT_GT(Row(i).headerStart, Row(i - 1).headerStart) << i;
  EXPECT_EQ(Row(1).headerOffset, -1);
  EXPECT_EQ(Name(Row(1)), "ANOTHER-LONG");
  // Out of range, or a header gone: the list's name, never another member's.
  EXPECT_EQ(LzhMemberPath(-1, path, *table), "");
  EXPECT_EQ(LzhMemberPath(1, DosPath((dir.path() / "gone.lzh").string()), *table), "ANOTHER-LONG");
}

TEST_F(LzhReader, SizesOf2GbAndMoreNeverWrap) {
  ASSERT_EQ(Read(LzhMember().originalSize(3000000000u).bytes() + LzhMember().originalSize(0xFFFFFFFFu).bytes()), 2);
  EXPECT_STREQ(Row(0).originalSize, "3000000000");
  EXPECT_STREQ(Row(1).originalSize, "4294967295");
}

}  // namespace
}  // namespace zepra::test

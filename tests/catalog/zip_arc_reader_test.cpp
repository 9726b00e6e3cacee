/*
 * Builds small ZIP and ARC archives in memory, writes them to a temporary directory, and checks
 * the rows that ReadZipDirectory and ReadArcDirectory put into a MemberTable. Rows stay in archive
 * order, so a test can name a member by its index. Once a ZIP is read, ZipMemberDirectory and
 * ZipMemberPath take the row number, the archive's path and the filled table to give the stored
 * directory or full name, so they must follow the read they refer to. Error boxes are recorded
 * rather than judged by the return value alone, since 0 rows may mean either an empty result or a
 * rejected file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "catalog/readers.h"
#include "catalog/sorting.h"
#include "fixtures.h"

namespace zepra::test {
namespace {

// Table, path and recorded boxes are shared by successive reads within one test. A new read
// replaces the path and refills the table, but the boxes pile up until the test clears them.
class Reader : public ::testing::Test {
 protected:
  // The sort mode is a global, so it is set before each test; with any sorting, Row(i) would no
  // longer be the i-th listed member of the archive.
  void SetUp() override { sortMode = kSortNone; }
  int ReadZip(const Bytes& content) {
    path = DosPath(dir.Write("a.zip", content));
    return ReadZipDirectory(path, *table);
  }
  int ReadArc(const Bytes& content) {
    path = DosPath(dir.Write("a.arc", content));
    return ReadArcDirectory(path, *table);
  }
  // The index is not checked against count here, so tests assert the row count first and stop
  // there if it is wrong.
  const MemberEntry& Row(int i) const { return table->entries[static_cast<std::size_t>(i)]; }

  TempDir dir;
  std::string path;
  std::unique_ptr<MemberTable> table = std::make_unique<MemberTable>();
  ErrorBoxRecorder boxes;
};

TEST_F(Reader, ZipLocalHeadersFromOffsetZero) {
  Bytes z = ZipMember().name("readme.txt").method(8).crc(0x1234ABCD).data("xyz").originalSize(1000).bytes() +
            ZipMember().name("b.c").bytes() + ZipCentralStart();
  ASSERT_EQ(ReadZip(z), 2);
  const MemberEntry& e = Row(0);
  EXPECT_EQ(Name(e), "README.TXT");
  EXPECT_STREQ(e.originalSize, "1000");
  EXPECT_STREQ(e.packedSize, "3");
  EXPECT_STREQ(e.date, "1994-03-07");
  EXPECT_STREQ(e.time, "09:05:30");
  EXPECT_EQ(Method(e), "Deflate  ");
  EXPECT_EQ(Crc(e, 8), "1234ABCD");
  // -1 stands for a name without a directory. Offset 0 could not serve, as a header can start
  // there.
  EXPECT_EQ(e.headerOffset, -1);
  EXPECT_EQ(e.tagged, '0');
  EXPECT_EQ(Name(Row(1)), "B.C");
  // The size covers the whole file, central directory bytes included, not just the members.
  EXPECT_EQ(table->archiveSize, static_cast<std::int32_t>(z.size()));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Reader, ZipMethodNames) {
  // Names are padded to nine characters, and the index is the method number; 9 and 10 are past the
  // known ones and share one name.
  const char* names[] = {"Stored   ", "Shrunk   ", "Reduce1  ", "Reduce2  ", "Reduce3  ", "Reduce4  ",
                         "Implode  ", "Token    ", "Deflate  ", "Unknown  ", "Unknown  "};
  for (int m = 0; m <= 10; ++m) {
    ASSERT_EQ(ReadZip(ZipMember().method(static_cast<std::uint16_t>(m)).bytes()), 1);
    EXPECT_EQ(Method(Row(0)), names[m]) << m;
  }
  // Only the low byte of the method selects the name.
  ASSERT_EQ(ReadZip(ZipMember().method(0x0108).bytes()), 1);
  EXPECT_EQ(Method(Row(0)), "Deflate  ");
}

TEST_F(Reader, ZipPrefixOf128BytesIsSkippedOnce) {
  const Bytes member = ZipMember().name("x.txt").bytes() + ZipCentralStart();
  ASSERT_EQ(ReadZip(std::string(128, 'j') + member), 1);
  EXPECT_EQ(Name(Row(0)), "X.TXT");
  EXPECT_TRUE(boxes.shown.empty());

  // Skipping 128 bytes leaves two more in front of "PK". There is no second skip or search, so the
  // file is refused.
  EXPECT_EQ(ReadZip(std::string(130, 'j') + member), 0);
  EXPECT_EQ(boxes.shown, std::vector<int>{kErrorNotZip});
  boxes.shown.clear();
  // After a good record, a bad one is an error at once.
  EXPECT_EQ(ReadZip(ZipMember().bytes() + "garbage, and more garbage here"), 0);
  EXPECT_EQ(boxes.shown, std::vector<int>{kErrorNotZip});
  boxes.shown.clear();
  // Short files without "PK" end quietly.
  EXPECT_EQ(ReadZip("hello"), 0);
  EXPECT_EQ(ReadZip(""), 0);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Reader, ZipDirectories) {
  Bytes z = ZipMember().name("src/").data("").bytes() + ZipMember().name("src/lib/").data("").bytes() +
            ZipMember().name("src/lib/util.c").bytes() + ZipMember().name("top.c").bytes() +
            ZipMember().name("\x95\x5C/a.c").bytes() + ZipCentralStart();
  // Five members give three rows: names ending in a slash are directory entries and are passed
  // over. In the last member 5Ch is the second byte of a double-byte character, not a separator,
  // so only the slash after it divides the name.
  ASSERT_EQ(ReadZip(z), 3);
  EXPECT_EQ(Name(Row(0)), "UTIL.C");
  // The two directory entries before this member take a 30-byte header each plus names of 4 and 8
  // bytes and no data, so its header starts at 72.
  EXPECT_EQ(Row(0).headerOffset, static_cast<std::int32_t>(2 * 30 + 4 + 8));
  EXPECT_EQ(ZipMemberDirectory(0, path, *table), "src\\lib\\");
  EXPECT_EQ(Row(1).headerOffset, -1);
  EXPECT_EQ(ZipMemberDirectory(1, path, *table), "");
  EXPECT_EQ(Name(Row(2)), "A.C");
  EXPECT_EQ(ZipMemberDirectory(2, path, *table), "\x95\x5C\\");
}

TEST_F(Reader, ZipStopRules) {
  struct Case { const char* what; Bytes content; int rows; };
  // Where a member follows the stopping record, reading on would raise the count above 1. A record
  // of type 7, 8 does not stop the reading and takes a row itself.
  const Case cases[] = {
      {"central directory", ZipMember().bytes() + ZipCentralStart() + ZipMember().bytes(), 1},
      {"end record", ZipMember().bytes() + ZipMember().type('\x05', '\x06').bytes() + ZipMember().bytes(), 1},
      // A flags low byte of 0Ah (maximum compression, data descriptor) is a
      // member like any other; these carry their sizes and no descriptor.
      {"flags 0Ah", ZipMember().bytes() + ZipMember().flags(0x000A).bytes() + ZipMember().bytes(), 3},
      {"flags 0A02h", ZipMember().bytes() + ZipMember().flags(0x020A).bytes(), 2},
      {"ZIP64 end record", ZipMember().bytes() + ZipMember().type('\x06', '\x06').bytes() + ZipMember().bytes(), 1},
      {"ZIP64 end locator", ZipMember().bytes() + ZipMember().type('\x06', '\x07').bytes(), 1},
      {"data descriptor flag", ZipMember().bytes() + ZipMember().flags(0x0008).data("abc").bytes(), 2},
      {"other PK record", ZipMember().bytes() + ZipMember().type('\x07', '\x08').bytes(), 2},
      {"end of file", ZipMember().bytes() + ZipMember().bytes(), 2},
      {"truncated header", ZipMember().bytes() + ZipMember().bytes().substr(0, 20), 1},
      {"truncated name", ZipMember().bytes() + ZipMember().name("abcdef").bytes().substr(0, 33), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadZip(c.content), c.rows);
  }
  // Even a header or name cut off by the end of the file is a quiet stop that keeps the earlier
  // rows.
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Reader, ZipLongNamesNeitherOverrunNorLoseTheNextHeader) {
  const std::string longName = std::string(150, 'd') + "/" + std::string(149, 'e') + "/x.txt";
  // The first name is 306 bytes long and 8 extra bytes follow it. The second row is found only if
  // the full lengths are skipped, however little of the name is kept.
  ASSERT_EQ(ReadZip(ZipMember().name(longName).extra("XXXXXXXX").bytes() + ZipMember().name("next").bytes()), 2);
  EXPECT_EQ(Name(Row(0)), "X.TXT");
  EXPECT_EQ(ZipMemberDirectory(0, path, *table), std::string(150, 'd') + "\\" + std::string(149, 'e') + "\\");
  EXPECT_EQ(Name(Row(1)), "NEXT");
}

TEST_F(Reader, ZipAndArcListUpTo9999MembersAndCountTheRest) {
  for (int members : {600, 10050}) {
    Bytes z, a;
    for (int i = 0; i < members; ++i) {
      z += ZipMember().name("f" + std::to_string(i)).bytes();
      a += ArcMember().name("F" + std::to_string(i)).bytes();
    }
    const int rows = std::min(members, 9999);
    ASSERT_EQ(ReadZip(z + ZipCentralStart()), rows);
    // For 10050 members this is 51. The ARC read into the same table must give 51 again, not 102,
    // so each read starts its count afresh.
    EXPECT_EQ(table->leftOut, members - rows);
    EXPECT_EQ(Name(Row(rows - 1)), "F" + std::to_string(rows - 1));
    ASSERT_EQ(ReadArc(a + kArcEnd), rows);
    EXPECT_EQ(table->leftOut, members - rows);
    EXPECT_EQ(Name(Row(rows - 1)), "F" + std::to_string(rows - 1));
  }
}

TEST_F(Reader, ArcMembersAndEndMarker) {
  Bytes a = ArcMember().name("readme.doc").crc(0x1234).data("12345").originalSize(99).bytes() +
            ArcMember().method(8).name("B.C").bytes() + kArcEnd + ArcMember().bytes();
  ASSERT_EQ(ReadArc(a), 2);
  const MemberEntry& e = Row(0);
  EXPECT_EQ(Name(e), "README.DOC");
  EXPECT_STREQ(e.originalSize, "99");
  EXPECT_STREQ(e.packedSize, "5");
  EXPECT_STREQ(e.date, "1994-03-07");
  EXPECT_STREQ(e.time, "09:05:30");
  EXPECT_EQ(Crc(e, 4), "1234");
  EXPECT_EQ(e.headerOffset, -1);
  EXPECT_EQ(Method(Row(1)), "Crunched ");
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Reader, ArcMethodNames) {
  struct Case { int method; const char* name; };
  // Methods 5 to 7 and method 8 differ only in the case of the first letter, so the comparison
  // must stay case-sensitive.
  const Case cases[] = {{1, "Stored   "}, {2, "Stored   "}, {3, "Packed   "}, {4, "Squeezed "},
                        {5, "crunched "}, {6, "crunched "}, {7, "crunched "}, {8, "Crunched "},
                        {9, "Squashed "}, {10, "Unknown  "}, {0x7F, "Unknown  "}};
  for (const Case& c : cases) {
    ASSERT_EQ(ReadArc(ArcMember().method(static_cast<std::uint8_t>(c.method)).bytes() + kArcEnd), 1);
    EXPECT_EQ(Method(Row(0)), c.name) << c.method;
  }
}

TEST_F(Reader, ArcBadAndShortFiles) {
  EXPECT_EQ(ReadArc("PK\x03\x04 not an arc file at all, no"), 0);
  EXPECT_EQ(boxes.shown, std::vector<int>{kErrorNotArc});
  boxes.shown.clear();
  // The tail is longer than a header, so it counts as a bad record and not as a cut one. The good
  // row before it is dropped too.
  EXPECT_EQ(ReadArc(ArcMember().bytes() + "X" + std::string(40, 'y')), 0);
  EXPECT_EQ(boxes.shown, std::vector<int>{kErrorNotArc});
  EXPECT_EQ(table->count, 0);
  boxes.shown.clear();
  // No end marker, a cut header or a cut member: the rows read so far.
  EXPECT_EQ(ReadArc(ArcMember().bytes() + ArcMember().bytes()), 2);
  EXPECT_EQ(ReadArc(ArcMember().bytes() + ArcMember().bytes().substr(0, 20)), 1);
  // An ARC header is 29 bytes. A cut at 20 loses the member, while a cut at 31 falls in its data
  // and the row stays.
  EXPECT_EQ(ReadArc(ArcMember().bytes() + ArcMember().bytes().substr(0, 31)), 2);
  EXPECT_EQ(ReadArc(""), 0);
  EXPECT_EQ(ReadArc(kArcEnd), 0);
  EXPECT_TRUE(boxes.shown.empty());
  // A file that cannot be opened gives -1, which keeps it apart from an empty archive's 0.
  EXPECT_EQ(ReadArcDirectory(DosPath((dir.path() / "none.arc").string()), *table), -1);
}

TEST_F(Reader, ArcNameFields) {
  struct Case { const char* what; Bytes field; const char* shown; };
  // The field holds 13 bytes, of which at most 12 are shown. In the split case the lead byte 95h
  // is the twelfth and its partner the thirteenth, so both go and 11 letters remain.
  const Case cases[] = {
      {"13 bytes without terminator", "ABCDEFGHIJKLM", "ABCDEFGHIJKL"},
      // ARC names carry no directory: nothing is cut at a backslash.
      {"backslash", Bytes("sub\\a.c\0", 9), "SUB\\A.C"},
      // A double-byte character that the 12-byte cut would split is dropped.
      {"split character", "abcdefghijk\x95\x5C", "ABCDEFGHIJK"},
      {"whole character", Bytes("abcdefghij\x95\x5C\0", 13), "ABCDEFGHIJ\x95\x5C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes member = ArcMember().bytes();
    Bytes field = c.field;
    // Padding to exactly 13 keeps the header's length, so the replacement at offset 2, after the
    // marker and method bytes, leaves the later fields in place.
    field.resize(13, '\0');
    member.replace(2, 13, field);
    ASSERT_EQ(ReadArc(member + kArcEnd), 1);
    EXPECT_EQ(Name(Row(0)), c.shown);
  }
}

}  // namespace
}  // namespace zepra::test

namespace zepra::test {
namespace {

// Bitwise CRC-32 as ZIP uses it; "123456789" gives CBF43926h. The loop takes unsigned char because
// a sign-extended byte above 7Fh would disturb the upper bits of c.
std::uint32_t TestCrc32(const std::string& s) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// An Info-ZIP Unicode Path field for the stored name.
Bytes UnicodePath(const std::string& stored, const std::string& utf8, int version = 1, std::uint32_t crcXor = 0) {
  Bytes b;
  Put16(b, 0x7075);
  // The length counts the version byte, the four CRC bytes and the name: 12 for a 7-byte UTF-8
  // name.
  Put16(b, static_cast<std::uint32_t>(5 + utf8.size()));
  b += static_cast<char>(version);
  // The CRC ties the field to the stored name; a nonzero crcXor makes it fail to match.
  Put32(b, TestCrc32(stored) ^ crcXor);
  return b + utf8;
}

TEST_F(Reader, ZipUtf8NamesAreListedInCodePage932) {
  const std::string hyo = "\xE8\xA1\xA8";             // 表, 95h 5Ch in CP932
  const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本
  const std::string emoji = "\xF0\x9F\x98\x80";        // not in CP932
  const std::string cafe = "caf\xC3\xA9";              // é, not in CP932
  struct Case { const char* what; ZipMember member; std::string name, directory, path; };
  // A character outside code page 932 becomes the pair 81h A6h, whatever its UTF-8 length. The
  // listed name is cut to 12 bytes after conversion: a 2-byte character plus "LONG-NAME." fills it
  // exactly.
  const Case cases[] = {
      {"flag bit 11", ZipMember().flags(0x0800).name(nihon + "/" + hyo + "long-name.txt"),
       "\x95\x5CLONG-NAME.", "\x93\xFA\x96\x7B\\", "\x93\xFA\x96\x7B\\\x95\x5Clong-name.txt"},
      {"emoji", ZipMember().flags(0x0800).name("a" + emoji + ".txt"), "A\x81\xA6.TXT", "", "a\x81\xA6.txt"},
      {"accent", ZipMember().flags(0x0800).name(cafe + "/x"), "X", "caf\x81\xA6\\", "caf\x81\xA6\\x"},
      {"unicode path field", ZipMember().name("raw.txt").extra(UnicodePath("raw.txt", hyo + ".txt")), "\x95\x5C.TXT",
       "", "\x95\x5C.txt"},
      {"field after another", ZipMember().name("d/raw").extra(Bytes("\x55\x54\x01\x00\x00", 5) + UnicodePath("d/raw", nihon + "/" + hyo)),
       "\x95\x5C", "\x93\xFA\x96\x7B\\", "\x93\xFA\x96\x7B\\\x95\x5C"},
      // A field that does not belong to this name, or of another version,
      // is not used; nor is an unflagged UTF-8 name converted.
      {"field with a stale CRC", ZipMember().name("raw.txt").extra(UnicodePath("raw.txt", hyo, 1, 1)), "RAW.TXT", "", "raw.txt"},
      {"field of version 2", ZipMember().name("raw.txt").extra(UnicodePath("raw.txt", hyo, 2)), "RAW.TXT", "", "raw.txt"},
      {"unflagged", ZipMember().name(hyo), hyo, "", hyo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ReadZip(c.member.bytes() + ZipMember().name("next").bytes()), 2);
    EXPECT_EQ(Name(Row(0)), c.name);
    EXPECT_EQ(ZipMemberDirectory(0, path, *table), c.directory);
    // The offset is set exactly when there is a directory, judged by the converted name: "raw.txt"
    // may gain one from its Unicode field.
    EXPECT_EQ(Row(0).headerOffset != -1, !c.directory.empty());
    // Unlike the listed name, the path keeps its letter case and full length.
    EXPECT_EQ(ZipMemberPath(0, path, *table), c.path);
    EXPECT_EQ(Name(Row(1)), "NEXT");
  }
}

TEST_F(Reader, ZipMemberPathsGiveTheFullStoredName) {
  Bytes z = ZipMember().name("a-long-file-name.text").bytes() + ZipMember().name("src/lib/another-long-name.c").bytes() +
            ZipMember().name("s.c").bytes() + ZipCentralStart();
  ASSERT_EQ(ReadZip(z), 3);
  EXPECT_EQ(Row(0).headerStart, 0);
  EXPECT_EQ(Row(0).headerOffset, -1);
  EXPECT_EQ(ZipMemberPath(0, path, *table), "a-long-file-name.text");
  // 30 header bytes, 21 of name and 4 of default data put the second header at 55. headerStart is
  // filled in even for rows whose headerOffset is -1.
  EXPECT_EQ(Row(1).headerStart, 30 + 21 + 4);
  EXPECT_EQ(ZipMemberPath(1, path, *table), "src\\lib\\another-long-name.c");
  EXPECT_EQ(ZipMemberPath(2, path, *table), "s.c");
  EXPECT_EQ(Name(Row(1)), "ANOTHER-LONG");
}

TEST_F(Reader, ZipCraftedSizesNeverLeadBackwards) {
  // A ZIP64 field whose size would wrap the position round to this header.
  Bytes extra;
  Put16(extra, 0x0001);
  Put16(extra, 16);
  Put32(extra, 0xFFFFFFFF);
  Put32(extra, 0xFFFFFFFF);
  // Together with the next word this is the packed size FFFFFFFFFFFFFFF0h, or -16 in wrapping
  // arithmetic. Data starts at 54 (30 + 4 + 20), so adding it would lead back to 38, inside the
  // same record.
  Put32(extra, 0xFFFFFFF0);
  Put32(extra, 0xFFFFFFFF);
  Bytes b = ZipMember().name("dir/").extra(extra).data("").bytes();
  // Marked sizes: patch the local fields to FFFFFFFFh.
  for (std::size_t at : {18u, 22u})
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = '\xFF';
  // The ordinary member at the end is not listed: reading stops at the impossible size, without an
  // error box.
  EXPECT_EQ(ReadZip(b + b + ZipMember().bytes()), 0);
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace zepra::test

// The list screen's layout: frame, header, key bar, detail and grid rows,
// tag marks, the cursor bar, the details line and the path peek.
#include "list_fixture.h"

#include "screen/window.h"

namespace zepra::testing {
namespace {

constexpr std::string_view kTitle =  //  圧縮ﾌｧｲﾙ ﾒﾝﾃﾅﾝｽ ﾌﾟﾛｸﾞﾗﾑ  ZEPRA V2.13
    " \x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9 \xD2\xDD\xC3\xC5\xDD\xBD \xCC\xDF\xDB\xB8\xDE\xD7\xD1  ZEPRA V2.13 ";

using ListScreenTest = ListTest;

TEST_F(ListScreenTest, FrameTitleAndCaptions) {
  EXPECT_EQ(Text(1, 1, 1), "\x01");
  EXPECT_EQ(Text(80, 1, 1), "\x02");
  EXPECT_EQ(Text(1, 4, 1), "\x19");
  EXPECT_EQ(Text(80, 4, 1), "\x17");
  EXPECT_EQ(Attr(1, 1), colorScheme.windowFrame);  // drawn with no window background
  EXPECT_EQ(Text(4, 1, static_cast<int>(kTitle.size())), kTitle);
  EXPECT_EQ(Attr(4, 1), colorScheme.title);
  EXPECT_EQ(Text(4, 2, 9), "\x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9 ");  // 圧縮ﾌｧｲﾙ
  EXPECT_EQ(Attr(4, 2), colorScheme.label);
  EXPECT_EQ(Text(14, 3, 2), " :");
  EXPECT_EQ(Attr(14, 3), colorScheme.value);
  EXPECT_EQ(Text(74, 3, 4), "\xCA\xDE\xB2\xC4");  // ﾊﾞｲﾄ
  EXPECT_EQ(ClockColumn, 67);
  EXPECT_EQ(ClockRow, 1);
  EXPECT_EQ(colorScheme.windowBackground, 0x10);  // given back after the frame
}

TEST_F(ListScreenTest, KeyBarFollowsTheArchiveKind) {
  struct Case {
    ArchiveKind kind;
    std::string_view archiver;
    int extractKeyColumn;
  };
  for (const Case& c : {Case{ArchiveKind::Lzh, "LHA  ", 58}, Case{ArchiveKind::Zip, "PKZIP", 49},
                        Case{ArchiveKind::ArcXarc, "PKARC", 49}, Case{ArchiveKind::ArcPak, "PKPAK", 49}}) {
    loopState.kind = c.kind;
    DrawKeyBar();
    EXPECT_EQ(Text(64, 2, 5), c.archiver);
    EXPECT_EQ(Text(c.extractKeyColumn, 24, 3), "F10");
    EXPECT_EQ(Attr(c.extractKeyColumn, 24), colorScheme.keyLabel);
    EXPECT_EQ(Text(49, 24, 2), c.kind == ArchiveKind::Lzh ? "F9" : "F1");
    EXPECT_EQ(Text(80, 24, 1), "\x04");
    EXPECT_EQ(Text(4, 24, 2), "F1");
    EXPECT_EQ(Text(40, 24, 2), "F8");
  }
}

TEST_F(ListScreenTest, ArchiveChainOfNestedLevels) {
  EXPECT_EQ(ArchiveChain({"C:\\A\\OUTER.LZH", "T:\\$ZEPRA$\\0\\INNER.ZIP", "T:\\$ZEPRA$\\1\\SUB\\DEEP.ARC"}),
            "OUTER.LZH/INNER.ZIP/DEEP.ARC");
  EXPECT_EQ(ArchiveChain({"A:X.LZH"}), "X.LZH");
  // 表 is 95h 5Ch: its trail byte is no separator.
  EXPECT_EQ(ArchiveChain({"C:\\\x95\x5C.LZH"}), "\x95\x5C.LZH");

  archiveStack.level = 2;
  archiveStack.levelPath = {"C:\\OUTER.LZH", "T:\\$ZEPRA$\\0\\INNER.ZIP", "T:\\$ZEPRA$\\1\\DEEP.ARC"};
  DrawKeyBar();
  EXPECT_EQ(Text(17, 2, 34), "OUTER.LZH/INNER.ZIP/DEEP.ARC      ");
  EXPECT_EQ(Attr(17, 2), colorScheme.value);

  // 40 characters: only the last 34 show.
  archiveStack.levelPath = {"C:\\AAAAAAAA.LZH", "T:\\$ZEPRA$\\0\\BBBBBBBB.LZH", "T:\\$ZEPRA$\\1\\CCCCCCCC.LZH"};
  const std::string chain = "AAAAAAAA.LZH/BBBBBBBB.LZH/CCCCCCCC.LZH";
  DrawKeyBar();
  EXPECT_EQ(Text(17, 2, 34), chain.substr(chain.size() - 34));
}

TEST_F(ListScreenTest, NineteenMembersUseTheDetailLayoutAndTwentyTheGrid) {
  ShowList(NumberedMembers(19));
  EXPECT_EQ(Text(4, 23, 12), "M018    .DAT");
  EXPECT_EQ(Text(19, 23, 8), "    1234");
  EXPECT_EQ(Text(39, 23, 10), "1994-03-07");
  EXPECT_EQ(listState.barWidth, 74);
  EXPECT_EQ(listState.listBottomRow, 23);

  ShowList(NumberedMembers(20));
  EXPECT_EQ(listState.barWidth, 12);
  EXPECT_EQ(listState.listBottomRow, 22);
  EXPECT_EQ(Text(4, 22, 12), "M017    .DAT");
  EXPECT_EQ(Text(20, 5, 12), "M018    .DAT");
  EXPECT_EQ(Text(20, 6, 12), "M019    .DAT");
  EXPECT_EQ(Text(19, 5, 1), " ");  // names only
  EXPECT_EQ(Attr(2, 23), kDetailsLineAttribute);
}

TEST_F(ListScreenTest, DetailRowColumnsByKind) {
  MemberEntry zip = Member("README.TXT", false, "123456789");
  std::memcpy(zip.methodHead, "Defl", 4);
  std::memcpy(zip.methodTail, "ated ", 5);
  std::memcpy(zip.crc, "89ABCDEF", 8);
  ShowList({zip}, ArchiveKind::Zip);
  EXPECT_EQ(Text(4, 5, 12), "README  .TXT");
  EXPECT_EQ(Text(18, 5, 9), "123456789");  // nine digits take the blank before the field
  EXPECT_EQ(Text(33, 5, 4), " 567");
  EXPECT_EQ(Text(51, 5, 8), "09:05:30");
  EXPECT_EQ(Text(61, 5, 9), "Deflated ");
  EXPECT_EQ(Text(70, 5, 8), "89ABCDEF");
  // A ZIP64 member over 4 GB: every digit, each size ending at its column
  // (ten digits of both meet, as the columns give no more room).
  MemberEntry big = Member("HUGE.BIN", false, "5000000000");
  std::memcpy(big.packedSize, "4999999999", 10);
  ShowList({big}, ArchiveKind::Zip);
  EXPECT_EQ(Text(16, 5, 11), " 5000000000");
  EXPECT_EQ(Text(27, 5, 10), "4999999999");

  ShowList({Member("MAKEFILE", true)}, ArchiveKind::Lzh);
  EXPECT_EQ(Text(4, 5, 12), "MAKEFILE    ");
  EXPECT_EQ(Text(61, 5, 11), "a--w  -lh5-");
  EXPECT_EQ(Text(74, 5, 4), "1A2B");
}

TEST_F(ListScreenTest, HeaderValuesAreRightAligned) {
  UseMembers(NumberedMembers(5), 123456);
  const std::int16_t n = FakeRead();
  DrawPage(n);
  EXPECT_EQ(Text(17, 3, 3), "  5");
  EXPECT_EQ(Attr(19, 3), colorScheme.value);
  EXPECT_EQ(Text(65, 3, 8), "  123456");
  // Ten digits take the blanks before the field; a shorter size drawn after
  // them leaves none of their digits behind.
  archiveSize_ = 1234567890;
  DrawPage(FakeRead());
  EXPECT_EQ(Text(61, 3, 12), " :1234567890");
  archiveSize_ = 5;
  DrawPage(FakeRead());
  EXPECT_EQ(Text(61, 3, 12), " :         5");
  // An archive over 2 GB keeps its size (it used to wrap to a negative one).
  archiveSize_ = 3000000000;
  DrawPage(FakeRead());
  EXPECT_EQ(Text(61, 3, 12), " :3000000000");
  memberTable.taggedCount = 12;
  DrawTaggedCount();
  EXPECT_EQ(Text(41, 3, 3), " 12");
  EXPECT_EQ(Attr(42, 3), colorScheme.value);
}

TEST_F(ListScreenTest, NamesFollowTheNameCase) {
  startupOptions.nameCase = "2";
  std::vector<MemberEntry> rows = {Member("README.TXT"), Member(".PROFILE"), Member("SRC.C", true)};
  ShowList(rows);
  EXPECT_EQ(Text(4, 5, 12), "readme  .txt");
  EXPECT_EQ(Text(4, 6, 12), ".profile    ");
  EXPECT_EQ(Attr(4, 6), colorScheme.fileName);
  EXPECT_EQ(Attr(4, 7), colorScheme.directoryName);
}

TEST_F(ListScreenTest, ToggleBarSwapsNibblesAndBack) {
  ShowList({Member("A.TXT"), Member("B.TXT", true)});
  ToggleCursorBar();  // bar off the first row
  ToggleBar(4, 6, 74);
  EXPECT_EQ(Attr(4, 6), 0xB0);
  EXPECT_EQ(Attr(77, 6), 0xB0);
  ToggleBar(4, 6, 74);
  EXPECT_EQ(Attr(4, 6), 0x0B);
  ToggleBar(4, 5, 74);
  EXPECT_EQ(Attr(4, 5), 0xE0);  // fileName 0Eh: black on yellow
}

TEST_F(ListScreenTest, TagMarksOnTheGrid) {
  std::vector<MemberEntry> rows = NumberedMembers(30);
  rows[0].tagged = '1';
  rows[19].tagged = '1';
  ShowList(rows);
  memberTable.entries[19].tagged = '1';
  DrawTagMarks(30);
  EXPECT_EQ(Text(2, 5, 2), " *");
  EXPECT_EQ(Attr(3, 5), colorScheme.tagMark);
  EXPECT_EQ(Text(18, 6, 2), " *");  // member 19: column 20, row 6
  EXPECT_EQ(Text(2, 6, 2), "  ");
}

TEST_F(ListScreenTest, DetailsLineShowsTheCurrentMember) {
  ShowList(NumberedMembers(30));
  listState.current = 7;
  DrawDetailsLine();
  EXPECT_EQ(Text(4, 23, 12), "M007.DAT    ");
  EXPECT_EQ(Text(19, 23, 8), "    1234");
  EXPECT_EQ(Attr(4, 23), kDetailsLineAttribute);
  EXPECT_EQ(Attr(79, 23), kDetailsLineAttribute);
}

TEST_F(ListScreenTest, PathPeekShowsTheDirectoryAndPutsRowTwoBack) {
  ShowList({Member("A.TXT", true)});
  const std::vector<std::uint16_t> before = Snapshot();
  {
    PathPeek peek("SRC\\LIB\\");
    EXPECT_EQ(Text(4, 2, 7), "\x88\xB3\x8F\x6B\xCA\xDF\xBD");  // 圧縮ﾊﾟｽ
    EXPECT_EQ(Text(14, 2, 3), " : ");
    EXPECT_EQ(Text(17, 2, 9), "SRC\\LIB\\ ");
    EXPECT_EQ(Attr(17, 2), colorScheme.value);
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(ListScreenTest, WiderScreenCentresTheLayout) {
  console_ = &bios::UseHeadlessConsole(100, 30);
  DrawListScreen();
  ASSERT_EQ(textScreen.ColumnOffset, 10);
  ShowList(NumberedMembers(3));
  EXPECT_EQ(Text(11, 1, 1), "\x01");
  EXPECT_EQ(Text(14, 5, 12), "M000    .DAT");
  EXPECT_EQ(Attr(14, 5), 0xE0);  // the bar on the first member
  EXPECT_EQ(Text(49 + 10, 29, 2), "F9");
}

TEST_F(ListScreenTest, NarrowScreenIsClippedNotBroken) {
  console_ = &bios::UseHeadlessConsole(60, 12);
  DrawListScreen();
  ShowList(NumberedMembers(30));
  for (auto move : {MoveDown, NextColumn, NextPage, PageLastItem, MoveUp, PrevPage}) move(30);
  ShowWaitBox();
  DrawDetailsLine();
  SUCCEED();
}

}  // namespace
}  // namespace zepra::testing

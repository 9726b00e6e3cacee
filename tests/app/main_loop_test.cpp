// The main command loop driven by keys: tagging, movement, quitting, help,
// the command block and sorting.
#include "app/main_loop_fixture.h"

#include "listui/dialogs.h"
#include "listui/messages.h"

namespace zepra::testing {
namespace {

class MainLoopTest : public LoopTest {
 protected:
  // Loads the members, records archive commands instead of running them, and returns the loop's
  // exit code. The keys must end the program, so each script closes with q. commands_ is not
  // cleared here: several runs in one test add to the same list.
  int Run(std::vector<MemberEntry> rows, std::initializer_list<Stroke> keys) {
    UseMembers(std::move(rows));
    RecordCommands();
    Press(keys);
    return RunLoop();
  }
};

// Space tags member 0 and moves to member 1; Tab tags member 1 and stays. That gives two tags with
// current at 1, not 2.
TEST_F(MainLoopTest, SpaceTagsAndMovesTabTagsOnly) {
  EXPECT_EQ(Run(NumberedMembers(5), {kSpace, kTab, Letter('q')}), 0);
  EXPECT_EQ(memberTable.entries[0].tagged, '1');
  EXPECT_EQ(memberTable.entries[1].tagged, '1');
  EXPECT_EQ(memberTable.taggedCount, 2);
  EXPECT_EQ(listState.current, 1);
  // The first member is drawn on row 5 and the second on row 6, with the tag mark just left of the
  // name.
  EXPECT_EQ(Text(2, 5, 2), " *");
  EXPECT_EQ(Text(2, 6, 2), " *");
  EXPECT_EQ(Text(41, 3, 3), "  2");
  EXPECT_EQ(Attr(4, 6), 0xE0);
}

// Tab does not move, so pressing it twice hits member 0 both times: tagged, then untagged, with
// the mark blanked.
TEST_F(MainLoopTest, SpaceOnATaggedMemberUntagsIt) {
  EXPECT_EQ(Run(NumberedMembers(5), {kTab, kTab, Letter('q')}), 0);
  EXPECT_EQ(memberTable.entries[0].tagged, '0');
  EXPECT_EQ(Text(2, 5, 2), "  ");
  EXPECT_EQ(Attr(3, 5), colorScheme.normalText);
}

TEST_F(MainLoopTest, HomeTagsAllOrNone) {
  Run(NumberedMembers(30), {kHome, Letter('q')});
  EXPECT_EQ(memberTable.taggedCount, 30);
  // A list column holds 18 members from row 5 down, so member 29 is the 12th of the second column:
  // 29 - 18 = 11, and 5 + 11 = 16.
  EXPECT_EQ(Text(18, 16, 2), " *");  // member 29: column 20, row 16
  EXPECT_EQ(Text(41, 3, 3), " 30");

  // One tag anywhere turns Home into untag-all. Down and Tab tag member 1 alone, and Home then
  // gives 0 tags, not 30.
  Run(NumberedMembers(30), {kDown, kTab, kHome, Letter('q')});
  EXPECT_EQ(memberTable.taggedCount, 0);
  EXPECT_EQ(Text(2, 6, 2), "  ");
  EXPECT_EQ(Text(41, 3, 3), "  0");
}

// One tag out of four inverts to three, with member 0 the one left out.
TEST_F(MainLoopTest, InvertTagsWithCtrlHomeAndCtrlZ) {
  Run(NumberedMembers(4), {kTab, Extended(scan::CtrlHome), Letter('q')});
  EXPECT_EQ(memberTable.taggedCount, 3);
  EXPECT_EQ(memberTable.entries[0].tagged, '0');
  Run(NumberedMembers(4), {kTab, Ctrl('z'), Ctrl('w'), Letter('q')});
  EXPECT_EQ(memberTable.taggedCount, 0);
}

// After the n, Down must work as a plain movement: current at 1 shows that the question no longer
// takes keys.
TEST_F(MainLoopTest, EscThenNoLeavesNothingPending) {
  EXPECT_EQ(Run(NumberedMembers(5), {kEsc, Letter('n'), kDown, Letter('q')}), 0);
  EXPECT_EQ(listState.current, 1);
  EXPECT_TRUE(commands_.empty());
}

TEST_F(MainLoopTest, EscThenYesQuitsAndWritesBack) {
  int writeBacks = 0;
  mainLoopHooks.writeBackNestedLevels = [&] {
    ++writeBacks;
    // The loop ends on the Exit step this hook returns, so leaving through the question must pass
    // through the write-back once.
    return LoopStep{LoopStep::Exit, 0};
  };
  UseMembers(NumberedMembers(5));
  Press({kEsc, kEnter});
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(writeBacks, 1);
  EXPECT_EQ(console_->PendingEntries(), 0u);
}

// Each script holds a single key, so there is none left to answer a question with. Ctrl+H must act
// as Backspace does.
TEST_F(MainLoopTest, BackspaceAtLevelZeroQuitsWithoutAsking) {
  UseMembers(NumberedMembers(5));
  Press({kBackSpace});
  EXPECT_EQ(RunLoop(), 0);
  UseMembers(NumberedMembers(5));
  Press({Ctrl('h')});
  EXPECT_EQ(RunLoop(), 0);
}

TEST_F(MainLoopTest, BackspaceAboveLevelZeroLeavesTheLevel) {
  int leaves = 0;
  archiveStack.level = 1;
  archiveStack.levelPath[1] = "T:\\$ZEPRA$\\0\\IN.LZH";
  mainLoopHooks.leaveNestedLevel = [&] {
    ++leaves;
    archiveStack.level = 0;
    // LoadLevel makes the loop read the directory again for the level just lowered to 0, hence two
    // reads: one at the start and one here. Only then does q end the program.
    return LoopStep{LoopStep::LoadLevel};
  };
  EXPECT_EQ(Run(NumberedMembers(5), {kBackSpace, Letter('q')}), 0);
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(reads_, 2);
}

TEST_F(MainLoopTest, CtrlAliasesMoveAndNeverRun) {
  EXPECT_EQ(Run(NumberedMembers(100), {kPgDn, Ctrl('r'), Ctrl('x'), Ctrl('x'), Ctrl('e'), Ctrl('d'), Ctrl('c'),
                                       Ctrl('s'), Letter('q')}),
            0);
  EXPECT_TRUE(commands_.empty());
  // The list shows 90 members to a page, so 89 is the last index of the first page and pageFirst
  // is 0 again.
  EXPECT_EQ(listState.current, 89);  // Ctrl+S on the first column goes to the previous page's end
  EXPECT_EQ(listState.pageFirst, 0);
  // Without Ctrl the same letter does reach the command hook, so the empty list above is due to
  // Ctrl and not to a recorder that misses commands.
  Run(NumberedMembers(100), {Letter('r'), Letter('q')});
  EXPECT_EQ(commands_, std::vector<Operation>{scan::R});
}

TEST_F(MainLoopTest, CommaAndPeriodGoToThePageEnds) {
  Run(NumberedMembers(100), {kPeriod, Letter('q')});
  // The end of the page, not of the list: 89 although the last member is 99.
  EXPECT_EQ(listState.current, 89);
  Run(NumberedMembers(100), {kPeriod, kComma, Letter('q')});
  EXPECT_EQ(listState.current, 0);
}

TEST_F(MainLoopTest, HelpWindowClosesOnTheKeyThatIsThenDispatched) {
  // Esc closes it and is consumed (no question to quit); F8 closes it and
  // asks to delete; Q closes it and quits.
  EXPECT_EQ(Run(NumberedMembers(5), {kF1, kEsc, kF1, kF8, Letter('h'), Letter('q')}), 0);
  // The letter h opens the window a third time, as F1 does, so F8 is the only command in the list.
  EXPECT_EQ(commands_, std::vector<Operation>{scan::F8});
  EXPECT_EQ(console_->PendingEntries(), 0u);
  EXPECT_EQ(Text(21, 4, 1), "\x06");  // the separator under the window is back
  EXPECT_EQ(Text(4, 5, 4), "M000");
}

TEST_F(MainLoopTest, HelpWindowText) {
  UseMembers(NumberedMembers(5));
  // Filled while the window is open and checked after RunLoop, when Esc has already closed it.
  std::string title, first, last;
  std::uint8_t textAttr = 0;
  // The script runs out while the window waits: look at it then, and close it.
  console_->SetExhaustedHandler([&] {
    title = Text(24, 4, 16);
    first = Text(24, 6, 26);
    last = Text(24, 20, 23);
    textAttr = Attr(24, 6);
    Press({kEsc, Letter('q')});
  });
  Press({kF1});
  EXPECT_EQ(RunLoop(), 0);
  // T = (24 - 18) / 2 = 3: window rows 4 to 22.
  EXPECT_EQ(title, " \x83\x52\x83\x7D\x83\x93\x83\x68\x82\xCC\x90\xE0\x96\xBE ");  // コマンドの説明
  EXPECT_EQ(first, "F1 ,H     : \xCD\xD9\xCC\xDF\x89\xE6\x96\xCA\x82\xCC\x95\x5C\x8E\xA6");  // ﾍﾙﾌﾟ画面の表示
  EXPECT_EQ(last, "S         : \xCC\xA7\xB2\xD9\x96\xBC\x82\xCC\xBF\xB0\xC4");  // ﾌｧｲﾙ名のｿｰﾄ
  // The window's background is combined into the text attribute: with the default scheme 0x0F |
  // 0x10 = 0x1F.
  EXPECT_EQ(textAttr, colorScheme.normalText | colorScheme.windowBackground);
}

TEST_F(MainLoopTest, CommandBlockOperations) {
  struct Case {
    std::string_view member;
    Stroke key;
    // Empty when the key must reach no archive command. The whole list is compared, so a key that
    // starts two commands fails as well.
    std::vector<Operation> expected;
  };
  const Case cases[] = {
      {"TOOL.EXE", kEnter, {scan::R}},          // a program runs
      {"SETUP.BAT", kEnter, {scan::V}},         // anything else is viewed
      {"SETUP.BAT", Letter('r'), {scan::R}},
      {"SETUP.BAT", Extended(scan::F3), {scan::F3}},
      {"SETUP.BAT", Letter('x'), {scan::X}},
      {"README.TXT", Letter('v'), {scan::V}},
      {"README.TXT", Extended(scan::F6), {scan::F6}},
      {"README.TXT", {0x0D, scan::Enter, kLeftShift}, {scan::E}},  // Shift+Enter edits
      {"README.TXT", Letter('e'), {scan::E}},
      {"README.TXT", Extended(scan::F7), {scan::F7}},
      {"README.TXT", Letter('d'), {scan::D}},
      {"README.TXT", kF8, {scan::F8}},
      {"README.TXT", kF9, {scan::F9}},
      {"README.TXT", Letter('u'), {scan::U}},
      {"README.TXT", Extended(scan::F10), {scan::F10}},
      {"README.TXT", Letter('w'), {}},  // matches nothing
  };
  for (const Case& c : cases) {
    // The list lives as long as the test, so without this a case would also see the commands of
    // the cases before it.
    commands_.clear();
    Run({Member(c.member)}, {c.key, Letter('q')});
    EXPECT_EQ(commands_, c.expected) << c.member << " scan " << int(c.key.scan);
  }
}

TEST_F(MainLoopTest, SelfExtractOnlyInLzhArchives) {
  // The path of level 0 decides the format. F9 is recorded in the command block test above, but
  // must do nothing once this path names a ZIP archive.
  archiveStack.levelPath[0] = "C:\\WORK\\TEST.ZIP";
  Run({Member("A.TXT")}, {kF9, Letter('q')});
  EXPECT_TRUE(commands_.empty());
  EXPECT_EQ(loopState.kind, ArchiveKind::Zip);
}

TEST_F(MainLoopTest, EnterOnAMemberArchiveNestsBelowLevelNine) {
  int enters = 0;
  mainLoopHooks.enterNestedArchive = [&] {
    ++enters;
    // An empty step lets the loop go on, so the q that follows is still read.
    return LoopStep{};
  };
  Run({Member("DATA.LZH")}, {kEnter, Letter('q')});
  EXPECT_EQ(enters, 1);
  EXPECT_TRUE(commands_.empty());

  // Levels run from 0 to kMaxLevels - 1 = 9, so there is no slot for another one. Enter then views
  // the archive like an ordinary file, and enters stays at 1 from the first run.
  archiveStack.level = 9;
  archiveStack.levelPath[9] = "T:\\$ZEPRA$\\8\\DATA.LZH";
  Run({Member("DATA.LZH")}, {kEnter, Letter('q')});
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(commands_, std::vector<Operation>{scan::V});
}

TEST_F(MainLoopTest, TheFormatFollowsThePath) {
  struct Case {
    std::string path;
    ArchiveKind kind;
    std::string_view tool;
  };
  // The file name is matched without regard to case. In X.ARC.ZIP the .ARC wins although .ZIP
  // comes last, and a name with no known extension, such as X.DAT, counts as Lzh.
  for (const Case& c : {Case{"c:\\a\\x.arc", ArchiveKind::ArcXarc, "PKXARC "},
                        // A folder's name never decides.
                        Case{"C:\\A.ZIP\\X.LZH", ArchiveKind::Lzh, "LHA "},
                        Case{"C:\\OLD.ARCHIVES\\GAME.LZH", ArchiveKind::Lzh, "LHA "},
                        Case{"C:/BACKUP.ZIP.D/OLD.LZH", ArchiveKind::Lzh, "LHA "},
                        Case{"C:\\X.ARC\\A.ZIP", ArchiveKind::Zip, "PKUNZIP "},
                        Case{"C:\\A\\X.ARC.ZIP", ArchiveKind::ArcXarc, "PKXARC "},
                        Case{"C:\\A\\X.DAT", ArchiveKind::Lzh, "LHA "}}) {
    archiveStack.levelPath[0] = c.path;
    Run({Member("A.TXT")}, {Letter('q')});
    EXPECT_EQ(loopState.kind, c.kind) << c.path;
    EXPECT_EQ(loopState.extractTool, c.tool);
  }
  // Still the last case's path, letter for letter: choosing a format must not alter it.
  EXPECT_EQ(archiveStack.levelPath[0], "C:\\A\\X.DAT");
  // With the second argument true, an .ARC path gives ArcPak where the loop's first case gave
  // ArcXarc.
  EXPECT_EQ(ChooseArchiveKind("C:\\X.ARC", true), ArchiveKind::ArcPak);
}

TEST_F(MainLoopTest, LoadFailuresEndWithExitCodeOne) {
  // Set directly and not through UseMembers, which would put the fixture's own reader into this
  // hook.
  mainLoopHooks.readDirectory = [](ArchiveKind, const std::string&) -> std::int16_t { return -1; };
  Press({kSpace});  // dismisses the error box
  EXPECT_EQ(RunLoop(), 1);
  // The Space must have been taken by the error box; a failure without a box would leave it in the
  // queue.
  EXPECT_EQ(console_->PendingEntries(), 0u);

  mainLoopHooks.readDirectory = [](ArchiveKind, const std::string&) -> std::int16_t { return 0; };
  EXPECT_EQ(RunLoop(), 1);  // no box: nothing waits for a key
}

TEST_F(MainLoopTest, SortByNameKeepsTagsAndNoneRereads) {
  std::vector<MemberEntry> rows = {Member("C.TXT"), Member("A.TXT"), Member("B.TXT")};
  // Tag C, sort by name: the tag goes with C to the last row.
  Run(rows, {kTab, Letter('s'), Letter('n'), kEnter, Letter('q')});
  EXPECT_EQ(sortMode, kSortName);
  EXPECT_EQ(std::string(memberTable.entries[0].name), "A.TXT");
  // Sorted, the rows are A, B, C, so C is entry 2 and its mark is looked for on row 5 + 2 = 7.
  EXPECT_EQ(memberTable.entries[2].tagged, '1');
  EXPECT_EQ(Text(2, 7, 2), " *");
  EXPECT_EQ(Text(4, 7, 5), "C    ");

  // X: the archive's order again, read anew, tags gone.
  reads_ = 0;
  Run(rows, {kTab, Letter('s'), Letter('x'), Letter('q')});
  EXPECT_EQ(sortMode, kSortNone);
  // One read loads the list at the start and the second brings back the archive's order, which
  // replaces the entries and so drops the tag set by Tab.
  EXPECT_EQ(reads_, 2);
  EXPECT_EQ(std::string(memberTable.entries[0].name), "C.TXT");
  EXPECT_EQ(memberTable.taggedCount, 0);
  EXPECT_EQ(Text(41, 3, 3), "  0");
}

// Holding and releasing Shift must leave the caption on row 2 as it was, and the q afterwards must
// still end the loop with code 0.
TEST_F(MainLoopTest, ShiftOnAMemberWithoutDirectoryShowsNothing) {
  UseMembers({Member("A.TXT")});
  Press({});
  console_->HoldShift(kLeftShift);
  console_->Idle(3);
  console_->HoldShift(0);
  Press({Letter('q')});
  const int code = RunLoop();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Text(4, 2, 9), "\x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9 ");  // 圧縮ﾌｧｲﾙ, not the path caption
}

}  // namespace
}  // namespace zepra::testing

// The tree window and the drive change on the headless screen: 80x25, so
// the tree shows rows 7 to 20 (PageRows 14) and the bar starts at column 4.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "picker/dir_tree.h"
#include "picker/drive_change.h"
#include "picker/tree_window.h"
#include "platform/dos_path.h"
#include "picker_fixture.h"
#include "platform/bios/headless_console.h"

namespace zepra::testing {
namespace {

// CP932 bytes. A trail byte that is also a hex digit, such as the C in \x83\x43, is written as an
// escape, because \x83C would be read as one longer escape. Trail bytes such as k or t end the
// escape by themselves.
const std::string kTitle = " \x88\xB3\x8Fk\x83t\x83@\x83\x43\x83\x8B\x82\xCC\x89\xF0\x93\x80 ";  //  圧縮ファイルの解凍
const std::string kPrompt =  // 解凍先のディレクトリを指定して下さい。
    "\x89\xF0\x93\x80\x90\xE6\x82\xCC\x83\x66\x83\x42\x83\x8C\x83N\x83g\x83\x8A\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4"
    "\x89\xBA\x82\xB3\x82\xA2\x81\x42";

// Drives TreeWindow by script and reads the outcome back from the screen cells. TreeWindow blocks
// until it is closed, so a test can look at the screen only from inside a step; checks after Run
// see the returned path, the drives and the restored screen.
class TreeWindowTest : public PickerTest {
 protected:
  // Runs the window: once it is up the keys are pressed, then each step
  // runs when the keys before it are used up (it looks at the screen and
  // scripts more keys); after the last step Esc is pressed. Keys pushed
  // before the window opens would be read (and dropped) by its scan.
  std::string Run(std::vector<ScriptedKey> keys, std::vector<std::function<void()>> steps = {}) {
    // The first keys become a step of their own, so they are queued only when the window asks for
    // input with nothing pending. The keys are copied into the step.
    steps.insert(steps.begin(), [this, keys] {
      for (const ScriptedKey& k : keys) screen.Key(k);
    });
    // The handler refers to steps and next in this frame; both live until TreeWindow has returned.
    // A later Run in the same test installs a new handler before its window opens.
    std::size_t next = 0;
    screen.Console().SetExhaustedHandler([&] {
      if (next < steps.size()) {
        steps[next++]();
      } else {
        // Runs again each time the keys are used up, so an open dialog or editor gets one Esc and
        // the window behind it the next. Without this the window would wait for input for ever.
        screen.Key(keys::Esc);
      }
    });
    return TreeWindow(kTitle, kPrompt);
  }
  std::string RowAt(int column, int row, int length) { return HeadlessScreen::Text(column, row, length); }
  // Column 4 is the first column of the tree, and the bar colours it whatever the depth of the
  // entry. The whole attribute byte has to match.
  bool BarOn(int row) { return HeadlessScreen::AttrAt(4, row) == colorScheme.selection; }
  // Gives the screen row of the bar, or 0 when no row of the page has it. The record under the bar
  // is the first record shown plus this row minus 7.
  int BarRow() {
    for (int row = 7; row <= 20; ++row)
      if (BarOn(row)) return row;
    return 0;
  }
  // The path starts at column 8, after the five characters of "Path=" from column 3, and has 64
  // columns. Trailing blanks are cut; for an all-blank field find_last_not_of gives npos, npos + 1
  // is 0, and the result is empty.
  std::string PathShown() {
    std::string p = RowAt(8, 5, 64);
    return p.substr(0, p.find_last_not_of(' ') + 1);
  }
  // Text colours in the scheme are foreground only here; ORed with the window background they give
  // the attribute that is really in the cell. The selection and key label colours are compared
  // without it.
  std::uint8_t InWindow(std::uint8_t a) { return static_cast<std::uint8_t>(a | colorScheme.windowBackground); }
};

// The bytes before a name are line characters: 19h 06h for an entry with a later sibling, 03h 06h
// for a last one, and 05h for a parent's line that runs on. They are kept in literals of their own
// because A, B and C are hex digits and would lengthen the escape.
TEST_F(TreeWindowTest, LayoutTreeLinesBarAndFileList) {
  c.Dir("A/B");
  c.Dir("C");
  c.File("A/FILE.TXT");
  c.File("A/.HIDDEN");
  ASSERT_EQ(dos::SetCurrentDirectory("C:\\A"), 0);
  // Taken before the window opens and compared after it has closed: characters and colours must
  // come back cell for cell.
  const std::vector<std::uint16_t> before = screen.Console().Display();
  const std::string result = Run({}, {[&] {
    ExpectText(4, 4, kTitle, InWindow(colorScheme.windowTitle));
    ExpectText(52, 6, " \x83t\x83@\x83\x43\x83\x8B\x82\xCC\x88\xEA\x97\x97 ", InWindow(colorScheme.windowTitle));
    ExpectText(3, 5, "Path=", InWindow(colorScheme.label));
    EXPECT_EQ(PathShown(), "C:\\A");
    ExpectText(4, 7, "C:\\", InWindow(colorScheme.treeItem));
    ExpectText(4, 8, "\x19\x06" "A");  // A has a later sibling
    ExpectText(4, 9, "\x05 \x03\x06" "B");  // below A, which goes on; B is the last
    ExpectText(4, 10, "\x03\x06" "C");
    // The bar starts on the current directory C:\A, which is record 1 after the root, so on row 7
    // + 1.
    EXPECT_EQ(BarRow(), 8);
    // The file list belongs to the directory under the bar. The base name is padded to 8 columns,
    // so the extensions line up.
    ExpectText(51, 7, "FILE    .TXT", InWindow(colorScheme.fileName));
    ExpectText(51, 8, std::string(12, ' '));  // hidden files only by the option
    ExpectText(5, 22, kPrompt, InWindow(colorScheme.normalText));
    ExpectText(3, 23, " ", InWindow(colorScheme.normalText));
    ExpectText(4, 23, "Esc", colorScheme.keyLabel);
    ExpectText(14, 23, "Home", colorScheme.keyLabel);
    ExpectText(35, 23, "W", colorScheme.keyLabel);
    ExpectText(36, 23, ":\x8F\x91\x8D\x9E\x82\xDD  ", InWindow(colorScheme.normalText));
    ExpectText(45, 23, "R", colorScheme.keyLabel);  // over the hint's last blank
    ExpectText(55, 23, "L", colorScheme.keyLabel);
    screen.Key(keys::Esc);
  }});
  EXPECT_EQ(result, "");
  EXPECT_EQ(screen.Console().Display(), before);
  // Browsing and leaving with Esc must not move the current directory of the drive.
  EXPECT_EQ(dos::GetCurrentDirectory('C'), "A");
}

// NEW is on the disk and is the current directory, but the cache holds only the root and A. The
// cache is valid, so it is used without a scan, and the start record falls back to 0.
TEST_F(TreeWindowTest, ACurrentDirectoryMissingFromTheCachePutsTheCursorOnTheRoot) {
  c.Dir("A");
  c.Dir("NEW");
  c.File("DORVEK.DIR", "00 C:\\\r\n01 C:\\A\r\n");
  ASSERT_EQ(dos::SetCurrentDirectory("C:\\NEW"), 0);
  Run({}, {[&] {
    EXPECT_EQ(BarRow(), 7);
    EXPECT_EQ(PathShown(), "C:\\");
    ExpectText(4, 9, "   ");  // the tree is the cache's: no NEW
  }});
}

// Five records, the root and four directories, fill rows 7 to 11 of a page of 14. End stops on the
// last record, 7 + 4 = 11, and PgDn must not carry the bar into the blank rows below.
TEST_F(TreeWindowTest, EndAndPgDnOnAShortTree) {
  for (const char* n : {"A", "B", "C", "D"}) c.Dir(n);
  int barAfterEnd = 0, barAfterPgDn = 0;
  const std::string result = Run({keys::End}, {[&] {
                                                 barAfterEnd = BarRow();
                                                 screen.Key(keys::PgDn);
                                               },
                                               [&] {
                                                 barAfterPgDn = BarRow();
                                                 screen.Key(keys::Enter);
                                               }});
  EXPECT_EQ(barAfterEnd, 11);
  EXPECT_EQ(barAfterPgDn, 11);
  EXPECT_EQ(result, "C:\\D");
}

// 31 records: the root is 0, D100 is 1 and D129 is 30. The three-digit names keep the order by
// name equal to the order by number, so record n is D(99 + n), and the last possible first record
// is 31 - 14 = 17.
TEST_F(TreeWindowTest, ScrollingAtBothEdgesAndPaging) {
  for (int i = 0; i < 30; ++i) c.Dir("D" + std::to_string(100 + i));
  // Thirteen times Down takes the bar from row 7 to row 20, the last row that needs no scrolling;
  // there it is on record 13, D112.
  const std::string result = Run(
      std::vector<ScriptedKey>(13, keys::Down), {[&] {
             EXPECT_EQ(BarRow(), 20);
             EXPECT_EQ(PathShown(), "C:\\D112");
             screen.Key(keys::Down);  // from the last row: one row of scrolling
           },
           [&] {
             EXPECT_EQ(BarRow(), 20);
             EXPECT_EQ(PathShown(), "C:\\D113");
             ExpectText(4, 7, "\x19\x06" "D100");
             ExpectText(4, 20, "\x19\x06" "D113");
             // Back up through the page without scrolling: the first record stays 1, so row 7 is
             // D100.
             for (int i = 0; i < 13; ++i) screen.Key(keys::Up);
           },
           [&] {
             EXPECT_EQ(BarRow(), 7);
             EXPECT_EQ(PathShown(), "C:\\D100");
             screen.Key(keys::Up);  // from row 7: scrolls back
           },
           [&] {
             EXPECT_EQ(BarRow(), 7);
             ExpectText(4, 7, "C:\\ ");
             ExpectText(4, 8, "\x19\x06" "D100");
             // A page down moves the first record from 0 to 14 and leaves the bar on its row,
             // hence record 14, D113.
             screen.Key(keys::PgDn);
           },
           [&] {
             EXPECT_EQ(BarRow(), 7);
             EXPECT_EQ(PathShown(), "C:\\D113");
             // 14 + 14 = 28 would leave blank rows at the end, so the first record is held at 17.
             screen.Key(keys::PgDn);  // the last page ends with the tree
           },
           [&] {
             EXPECT_EQ(PathShown(), "C:\\D116");  // first 17, the bar on its first row
             ExpectText(4, 20, "\x03\x06" "D129");
             // The page up counts back from the end of the page shown: 17 + 14 = 31, less two
             // pages of 14 gives first record 3, which is D102.
             screen.Key(keys::PgUp);
           },
           [&] {
             EXPECT_EQ(PathShown(), "C:\\D102");  // old end 31 - 28
             screen.Key(keys::Home);
           },
           [&] {
             EXPECT_EQ(BarRow(), 7);
             EXPECT_EQ(PathShown(), "C:\\");
             screen.Key(keys::Enter);
           }});
  EXPECT_EQ(result, "C:\\");
}

// The search starts after the record under the bar: D finds DELTA, then DOG, then goes round past
// ZULU and the root to DELTA again. Q has no match and leaves the bar where it is.
TEST_F(TreeWindowTest, ShiftLetterSearchWrapsAndIgnoresMisses) {
  for (const char* n : {"ALPHA", "DELTA", "DOG", "ZULU"}) c.Dir(n);
  std::vector<std::string> seen;
  // Makes a step that notes the path shown and then presses a key, so seen[i] is the state after
  // key i. The key is captured by copy because the parameter is gone when the step runs.
  auto look = [&](ScriptedKey next) {
    return [&, next] {
      seen.push_back(PathShown());
      screen.Key(next);
    };
  };
  const std::string result =
      Run({keys::Char('D')}, {look(keys::Char('D')), look(keys::Char('D')), look(keys::Char('Q')),
                              look(keys::Char('z')), look(keys::Enter)});
  EXPECT_EQ(seen, (std::vector<std::string>{"C:\\DELTA", "C:\\DOG", "C:\\DELTA", "C:\\DELTA", "C:\\DELTA"}));
  EXPECT_EQ(result, "C:\\DELTA");  // z without Shift is no search
}

// The names break one rule each, among them a base over 8 characters, no base, two dots, an
// extension over 3, a drive or path separator, a name already taken, and no name at all. After a
// refusal the editor has to stay open, or the keys that follow would go to the tree.
TEST_F(TreeWindowTest, MakeDirectoryRefusesBadNamesThenMakesOne) {
  c.Dir("A/EXISTING");
  // The cache exists beforehand, because making a directory updates a cache that is there but does
  // not create one.
  c.File("DORVEK.DIR", "00 C:\\\r\n01 C:\\A\r\n02 C:\\A\\EXISTING\r\n");
  ASSERT_EQ(dos::SetCurrentDirectory("C:\\A"), 0);
  const char* refused[] = {"TOOLONGNM", ".X", "A..B", "A:B", "NAME.LONG", "NINECHARS.X", "A\\B", "A/B", "EXISTING", ""};
  std::vector<ScriptedKey> typed{keys::Char('k')};
  auto type = [&](std::string_view text) {
    for (char ch : text) typed.push_back(keys::Char(ch));
  };
  for (const char* name : refused) {
    type(name);
    typed.push_back(keys::Enter);
    // One BackSpace for each character typed empties the field, so the next name is tried alone
    // and not joined to the refused one.
    for (std::size_t i = 0; i < std::string_view(name).size(); ++i) typed.push_back(keys::BackSpace);
  }
  type("NEW.D");
  typed.push_back(keys::Enter);
  const std::string result = Run(typed, {[&] {
    EXPECT_EQ(BarRow(), 9);
    EXPECT_EQ(PathShown(), "C:\\A\\NEW.D");
    // The new entry goes in straight after its parent, before EXISTING, and not at its place by
    // name. The bar moves from row 8 to row 9 with it.
    ExpectText(6, 9, "\x19\x06" "NEW.D");  // the first child of A, under the bar
    ExpectText(6, 10, "\x03\x06" "EXISTING");
    screen.Key(keys::Enter);
  }});
  EXPECT_EQ(result, "C:\\A\\NEW.D");
  EXPECT_TRUE(std::filesystem::is_directory(c / "A/NEW.D"));
  std::size_t made = 0;
  for (auto& e : std::filesystem::directory_iterator(c / "A")) made += e.is_directory();
  // EXISTING and NEW.D, and nothing else.
  EXPECT_EQ(made, 2u);  // nothing made for a refused name
  // The rewritten cache has the order of the tree on the screen. The number before each path is
  // its depth, 02 for both children of A.
  EXPECT_EQ(ReadHost(c / "DORVEK.DIR"), "00 C:\\\r\n01 C:\\A\r\n02 C:\\A\\NEW.D\r\n02 C:\\A\\EXISTING\r\n");
}

// K opens a row in the tree for the name, which moves the entries below it down. Esc must undo
// that, so the whole screen is compared with the one before K, not just the row of the editor.
TEST_F(TreeWindowTest, MakeDirectoryEscPutsTheTreeBack) {
  c.Dir("A");
  c.Dir("B");
  std::vector<std::uint16_t> shown;
  Run({keys::Down}, {[&] {
                       shown = screen.Console().Display();
                       screen.Keys({keys::Char('k'), keys::Char('x'), keys::Esc});
                     },
                     [&] {
                       EXPECT_EQ(screen.Console().Display(), shown);
                       EXPECT_FALSE(test::HostExists(c / "x"));
                       EXPECT_FALSE(test::HostExists(c / "DORVEK.DIR"));  // no cache: none written
                     }});
}

// A digit picks the drive by its place in the alphabet: 3 is C, 9 is I. The window starts on D, so
// the first path shown proves that the tree follows the current drive.
TEST_F(TreeWindowTest, DigitThreeSwitchesToDriveCWithoutTheDialog) {
  ASSERT_TRUE(dos::SetDriveMap("C=" + c.path() + ";D=" + d.path()));
  c.Dir("ONC");
  d.Dir("OND");
  ASSERT_TRUE(dos::SelectDrive('D'));
  const std::string result = Run({}, {[&] {
                                        EXPECT_EQ(PathShown(), "D:\\");
                                        screen.Key(keys::Char('3'));
                                      },
                                      [&] {
                                        EXPECT_EQ(PathShown(), "C:\\");
                                        ExpectText(4, 8, "\x03\x06" "ONC");
                                        screen.Key(keys::Char('9'));  // no drive I: nothing
                                      },
                                      [&] {
                                        EXPECT_EQ(PathShown(), "C:\\");
                                        screen.Keys({keys::Down, keys::Enter});
                                      }});
  EXPECT_EQ(result, "C:\\ONC");
  // The switch made inside the window stays in force after it has closed.
  EXPECT_EQ(dos::GetCurrentDrive(), 'C');
}

// Esc in the dialog returns to the tree on the old drive and puts the key label back in its normal
// colour; a drive letter loads the tree of that drive.
TEST_F(TreeWindowTest, LOpensTheDriveDialogAndLoadsTheNewDrive) {
  d.Dir("OND");
  const std::string result = Run({keys::Char('l')}, {[&] {
                                   ExpectText(55, 23, "L:\x91\x95\x92u", colorScheme.selection);  // while it runs
                                   ExpectText(37, 9, " < C: - D: > ");
                                   screen.Key(keys::Esc);
                                 },
                                 [&] {
                                   ExpectText(55, 23, "L", colorScheme.keyLabel);  // given back
                                   EXPECT_EQ(PathShown(), "C:\\");
                                   // Both keys are queued together: L is taken by the window, and
                                   // d then by the dialog it opens.
                                   screen.Keys({keys::Char('l'), keys::Char('d')});
                                 },
                                 [&] {
                                   EXPECT_EQ(PathShown(), "D:\\");
                                   ExpectText(4, 8, "\x03\x06" "OND");
                                   screen.Keys({keys::End, keys::Enter});
                                 }});
  EXPECT_EQ(result, "D:\\OND");
  EXPECT_EQ(dos::GetCurrentDrive(), 'D');  // the caller selects its drive again
}

// The second line has depth 01 but a path two levels down, and its parent C:\GONE is not listed.
// Such a cache is dropped as a whole and the disk is scanned instead; the file changes only when W
// is pressed.
TEST_F(TreeWindowTest, ADamagedCacheIsScannedAndLeftForW) {
  c.Dir("REAL");
  const std::string damaged = "00 C:\\\r\n01 C:\\GONE\\X\r\n";
  c.File("DORVEK.DIR", damaged);
  Run({}, {[&] { ExpectText(4, 8, "\x03\x06" "REAL"); }});
  EXPECT_EQ(ReadHost(c / "DORVEK.DIR"), damaged);  // a scan alone writes nothing
  // This run finds the same damaged file, scans again and then writes what it found.
  Run({keys::Char('w')});
  EXPECT_EQ(ReadHost(c / "DORVEK.DIR"), "00 C:\\\r\n01 C:\\REAL\r\n");
}

// B is made while the window is open, after its scan, so it can show up only through R. The tree
// is then the root, A and B on rows 7 to 9.
TEST_F(TreeWindowTest, RescanFindsNewDirectoriesAndWWritesTheCache) {
  c.Dir("A");
  Run({}, {[&] {
             EXPECT_FALSE(test::HostExists(c / "DORVEK.DIR"));  // a scan alone writes nothing
             c.Dir("B");
             screen.Key(keys::Char('r'));
           },
           [&] {
             ExpectText(4, 9, "\x03\x06" "B");
             screen.Key(keys::Char('w'));
           }});
  EXPECT_EQ(ReadHost(c / "DORVEK.DIR"), "00 C:\\\r\n01 C:\\A\r\n01 C:\\B\r\n");
}

TEST_F(TreeWindowTest, APathLongerThan64IsNeverCut) {
  const std::string deep = "AAAAAAAAAAAAAAAAAAAA/BBBBBBBBBBBBBBBBBBBB/CCCCCCCCCCCCCCCCCCC/DDDD";
  c.Dir(deep);
  ASSERT_EQ(dos::SetCurrentDirectory("C:\\" + deep), 0);
  std::string box;
  const std::string result = Run({keys::Enter}, {[&] {
                                                   box = RowAt(23, 11, 27);
                                                   screen.Key(keys::Space);  // the box goes
                                                 },
                                                 [&] { screen.Keys({keys::Up, keys::Enter}); }});
  // The digits 6 and 4 are written as \x36\x34 because they would otherwise be taken into the
  // escape \xAA.
  EXPECT_EQ(box, "\x83p\x83X\x82\xAA\x36\x34\x95\xB6\x8E\x9A\x82\xF0\x92\xB4\x82\xA6\x82\xC4\x82\xA2\x82\xDC\x82\xB7.");
  EXPECT_EQ(result, "C:\\AAAAAAAAAAAAAAAAAAAA\\BBBBBBBBBBBBBBBBBBBB\\CCCCCCCCCCCCCCCCCCC");  // 64
}

// While Shift is down the bar and the path follow the keys at once, but the file list keeps the
// directory it had. It is read for the new one only when Shift is released, with no further key
// needed.
TEST_F(TreeWindowTest, TheFileListWaitsWhileShiftIsHeld) {
  c.File("ROOT.TXT");
  c.File("A/INA.TXT");
  Run({}, {[&] {
             ExpectText(51, 7, "ROOT    .TXT");
             screen.HoldShift();
             screen.Key(keys::Shifted(keys::Down));
           },
           [&] {
             EXPECT_EQ(PathShown(), "C:\\A");      // the bar moved
             ExpectText(51, 7, "ROOT    .TXT");  // the file list did not
             screen.ReleaseShift();
           },
           [&] { ExpectText(51, 7, "INA     .TXT"); }});
}

// A name with a leading dot counts as hidden and a FIFO as a system file. By the mode bits root
// can write RO.TXT all the same, so its colour is checked only when the test runs as another user.
TEST_F(TreeWindowTest, HiddenAndSystemFilesInTheirColours) {
  c.File("PLAIN.TXT");
  c.File(".DOT");
  const std::string readOnly = c.File("RO.TXT");
  ::chmod(readOnly.c_str(), 0444);
  ASSERT_EQ(::mkfifo((c / "PIPE").c_str(), 0600), 0);
  // The option is the character '7', not the number 7.
  startupOptions.searchAttributes = '7';  // hidden and system too
  Run({}, {[&] {
    ExpectText(51, 7, ".DOT        ", InWindow(colorScheme.hiddenFileName));
    ExpectText(51, 8, "PIPE        ", InWindow(colorScheme.systemFileName));
    ExpectText(51, 9, "PLAIN   .TXT", InWindow(colorScheme.fileName));
    if (::geteuid() != 0) ExpectText(51, 10, "RO      .TXT", InWindow(colorScheme.attrFileName));
  }});
}

// Random keys on screens of every shape: nothing is ever drawn outside the
// screen (the sanitizer build watches), and Esc gives the screen back.
TEST(TreeWindowShapes, RandomKeysOnSmallAndLargeScreens) {
  // Both directories outlive the loop over the shapes, so what K makes in one round is still there
  // for the later ones.
  test::HostDir c, d;
  for (int i = 0; i < 40; ++i) c.Dir("D" + std::to_string(i % 7) + "/S" + std::to_string(i));
  c.File("D1/F.TXT");
  const ScriptedKey pool[] = {keys::Up, keys::Down, keys::PgUp, keys::PgDn, keys::Home, keys::End, keys::Left,
                              keys::Right, keys::Char('k'), keys::Char('x'), keys::Enter, keys::Esc,
                              keys::Char('D'), keys::Char('S'), keys::Char('/'), keys::Char('l'), keys::Char('4'),
                              keys::Char('3'), keys::Char('w'), keys::Char('r'), keys::BackSpace, keys::Char(','),
                              keys::Char('.'), keys::Ctrl('x'), keys::Ctrl('e')};
  // A fixed start value gives the same keys in each run, so a failure can be repeated. It is not
  // reset between shapes or rounds, which therefore get different keys.
  unsigned seed = 12345;
  for (auto [columns, rows] : {std::pair{80, 25}, std::pair{80, 12}, std::pair{40, 15}, std::pair{132, 50},
                               std::pair{20, 8}}) {
    HeadlessScreen screen(columns, rows);
    SetDefaultColors();
    startupOptions = StartupOptions{};
    ASSERT_TRUE(dos::SetDriveMap("C=" + c.path() + ";D=" + d.path()));
    ASSERT_TRUE(dos::SelectDrive('C'));
    const std::vector<std::uint16_t> before = screen.Console().Display();
    int presses = 0;
    // Tops up the queue with 25 keys whenever the window has used up the ones before, so the run
    // goes on without a script.
    screen.Console().SetExhaustedHandler([&] {
      for (int i = 0; i < 25; ++i) {
        // A linear congruential generator on unsigned, where overflow wraps by definition. Its low
        // bits repeat after short periods, so the choices below use bits from 16 and from 8
        // upwards.
        seed = seed * 1103515245 + 12345;
        const ScriptedKey& k = pool[(seed >> 16) % (sizeof pool / sizeof pool[0])];
        // Enter and Esc end the window: rarely, until the end.
        const bool ends = k.scan == keys::Enter.scan || k.scan == keys::Esc.scan;
        // After 300 presses only Esc is sent, which closes whatever is still open, so the round
        // comes to an end. Before that an Enter or Esc from the pool is kept about one time in ten
        // and otherwise replaced by Down.
        screen.Key(++presses > 300 ? keys::Esc : ends && (seed >> 8) % 10 != 0 ? keys::Down : k);
      }
    });
    for (int round = 0; round < 3; ++round) {
      // The count starts again for each window. Keys left over when it closes are read away at the
      // end of the round, so they can't act on the next one.
      presses = 0;
      TreeWindow(" T ", "P");
      const auto& after = screen.Console().Display();
      for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) {
          // The cell index runs along the rows from 0; the message gives column and row from 1. On
          // 80 columns, index 85 is cell 6,2.
          ADD_FAILURE() << columns << "x" << rows << " cell " << i % columns + 1 << "," << i / columns + 1 << " "
                        << std::hex << after[i] << " was " << before[i];
          // Only the first cell that differs is reported, as one displaced window would change
          // hundreds.
          break;
        }
      while (screen.Console().PendingEntries() > 0) screen.Console().ReadKey();
    }
    ::chdir("/");
  }
}

// D120 is record 21 of 31. With 29 rows to a page the first record can be 2 at most, so the bar is
// on row 7 + 21 - 2 = 26. The extra 40 columns are split evenly, which moves column 4 to 24. Back
// at 80x25 the same directory has to be under the bar.
TEST_F(TreeWindowTest, AResizeOpensTheWindowAgainAroundTheSameDirectory) {
  for (int i = 0; i < 30; ++i) c.Dir("D" + std::to_string(100 + i));
  ASSERT_EQ(dos::SetCurrentDirectory("C:\\D120"), 0);
  const std::string result = Run({}, {[&] {
                                        EXPECT_EQ(PathShown(), "C:\\D120");
                                        screen.Console().PushResize(120, 40);  // ColumnOffset 20, PageRows 29
                                      },
                                      [&] {
                                        ExpectText(24, 4, kTitle);
                                        ExpectText(23, 5, "Path=C:\\D120");
                                        ExpectText(24, 38, "Esc");
                                        EXPECT_EQ(HeadlessScreen::AttrAt(24, 26), colorScheme.selection);  // first 30 - 28, record 21
                                        screen.Console().PushResize(80, 25);
                                      },
                                      [&] {
                                        EXPECT_EQ(PathShown(), "C:\\D120");
                                        screen.Key(keys::Enter);
                                      }});
  EXPECT_EQ(result, "C:\\D120");
}

// The tree shows upper case and sorts without regard to case, so beta comes between a_long and the
// others. What is shown and what is returned differ: the screen gets a two-byte placeholder, while
// the returned path keeps the real bytes and leads back to the host directory.
TEST_F(TreeWindowTest, NamesInTheOrderShownAndPickedByTheRealDirectory) {
  for (const char* name : {"beta", "L1", "a_long", "caf\xC3\xA9", "Zeta", "TAB\tDIR"}) c.Dir(name);
  c.File("caf\xC3\xA9/na\xC3\xAFve.txt");
  c.File("caf\xC3\xA9/plain.txt");
  std::string picked, tabbed;
  Run({}, {[&] {
             ExpectText(4, 8, "\x19\x06" "A_LONG");
             ExpectText(4, 9, "\x19\x06" "BETA");
             ExpectText(4, 10, "\x19\x06" "CAF\x81\xA6");  // a placeholder for what CP932 lacks
             ExpectText(4, 11, "\x19\x06" "L1");
             ExpectText(4, 12, "\x19\x06" "TAB\x81\xA6" "DIR");  // the tab too
             ExpectText(4, 13, "\x03\x06" "ZETA");
             screen.Keys({keys::Down, keys::Down, keys::Down});
           },
           [&] {
             EXPECT_EQ(PathShown(), "C:\\CAF\x81\xA6");
             // The file list keeps lower case. The placeholder takes two columns, so the base
             // fills 6 of its 8 and two blanks follow.
             ExpectText(51, 7, "na\x81\xA6ve  .txt");
             ExpectText(51, 8, "plain   .txt");
             screen.Key(keys::Enter);
           }});
  picked = Run({keys::Down, keys::Down, keys::Down, keys::Enter});
  EXPECT_EQ(picked, "C:\\CAF\xC3\xA9");  // the DOS name itself, upper-cased
  EXPECT_EQ(dos::HostPath(picked), c / "caf\xC3\xA9");
  // Five times Down from the root is record 5, the name with the tab in it.
  tabbed = Run({keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::Enter});
  EXPECT_EQ(tabbed, "C:\\TAB\tDIR");
  EXPECT_EQ(dos::HostPath(tabbed), c / "TAB\tDIR");
}

// FOO comes before Foo because O (4Fh) is less than o (6Fh). Both would read FOO in the tree, so
// the second gets a name with a tilde; only the start of that name is checked. Picking it has to
// lead to Foo, not to its twin. The files A.TXT and a.txt are treated the same way.
TEST_F(TreeWindowTest, CaseTwinsAreToldApartInTheTreeAndTheFileList) {
  c.Dir("Foo");
  c.Dir("FOO");
  c.File("FOO/a.txt", "x");
  c.File("FOO/A.TXT", "y");
  c.File("FOO/b.txt", "z");
  std::string result;
  result = Run({keys::Down}, {[&] {
    ExpectText(4, 8, "\x19\x06" "FOO ");  // the first in byte order keeps its name
    EXPECT_EQ(RowAt(4, 9, 6), "\x03\x06" "FOO~");  // the other a mangled one
    EXPECT_EQ(PathShown(), "C:\\FOO");
    ExpectText(51, 7, "A       .TXT");
    EXPECT_EQ(RowAt(51, 8, 2), "a~");
    ExpectText(51, 9, "b       .txt");
    screen.Keys({keys::Down, keys::Enter});
  }});
  EXPECT_EQ(dos::HostPath(result), c / "Foo");
}

// The cache names only the root and A, so the 600 subdirectories are not in the tree and matter
// only to the file list, which has to read past them to find its one file.
TEST_F(TreeWindowTest, AFileListBehindManySubdirectoriesIsReadOnBetweenKeys) {
  c.Dir("A");
  for (int i = 0; i < 600; ++i) ASSERT_EQ(::mkdir((c / ("A/SUBDIRECTORY" + std::to_string(i))).c_str(), 0755), 0);
  c.File("A/ONLY.TXT");
  ::chmod((c / "A/ONLY.TXT").c_str(), 0444);
  c.File("DORVEK.DIR", "00 C:\\\r\n01 C:\\A\r\n");  // the tree from its cache, the list from the disk
  // The step runs once Down is used up, and by then the list of A has to be complete, with no key
  // pressed to help it.
  Run({keys::Down}, {[&] {
    ExpectText(51, 7, "ONLY    .TXT", InWindow(colorScheme.attrFileName));  // read-only: known once stat'ed
    ExpectText(51, 8, std::string(12, ' '));
  }});
}

// The paths in the cache start with D:, but the directory is mounted as C. The tree takes the
// letter of the drive it was read from, for the root and for the entries below it.
TEST_F(TreeWindowTest, ACacheOfAnotherLetterIsReadAndLeftAsItIs) {
  c.Dir("REAL");
  c.Dir("OTHER");
  const std::string cache = "00 D:\\\r\n01 D:\\OTHER\r\n";
  c.File("DORVEK.DIR", cache);
  Run({keys::Down}, {[&] {
    ExpectText(4, 7, "C:\\");
    ExpectText(4, 8, "\x03\x06" "OTHER");  // read, not scanned: REAL is not there
    EXPECT_EQ(PathShown(), "C:\\OTHER");
  }});
  EXPECT_EQ(ReadHost(c / "DORVEK.DIR"), cache);
}

TEST_F(TreeWindowTest, MakeDirectoryTakesNoPathEnterWouldRefuse) {
  const std::string parent(52, 'P');  // C:\PPP...\ is 56 characters
  c.Dir(parent);
  ASSERT_EQ(dos::SetCurrentDirectory("C:\\" + parent), 0);
  std::vector<ScriptedKey> typed{keys::Char('k')};
  for (char ch : std::string("ABCDEFGH.")) typed.push_back(keys::Char(ch));
  typed.push_back(keys::Enter);  // 65 characters: refused, the editor stays
  typed.push_back(keys::BackSpace);
  typed.push_back(keys::Enter);  // 64: made
  typed.push_back(keys::Enter);  // and chosen
  const std::string result = Run(typed);
  EXPECT_EQ(result, "C:\\" + parent + "\\ABCDEFGH");
  EXPECT_EQ(result.size(), 64u);
  EXPECT_FALSE(test::HostExists(c / (parent + "/ABCDEFGH.")));
  EXPECT_TRUE(std::filesystem::is_directory(c / (parent + "/ABCDEFGH")));
}

// The file lists the root and kTreeRecords + 10 directories, 11 more than the tree holds. Record n
// is D(n - 1), so the last one held, 65534, is D65533. The note on the border has to go when a
// scan finds a tree that fits.
TEST_F(TreeWindowTest, ACutTreeSaysSoOnItsBorder) {
  c.Dir("ONE");
  std::string text = "00 C:\\\r\n";
  for (int i = 0; i < kTreeRecords + 10; ++i) text += "01 C:\\D" + std::to_string(i) + "\r\n";
  c.File("DORVEK.DIR", text);
  const std::string cut = " 65535\x8C\xC2\x82\xC5\x91\xC5\x90\xD8\x82\xE8 ";  //  65535個で打切り
  Run({keys::End}, {[&] {
             ExpectText(55, 4, cut, InWindow(colorScheme.windowTitle));
             EXPECT_EQ(PathShown(), "C:\\D65533");  // the last record held
             screen.Key(keys::Char('r'));
           },
           [&] {
             ExpectText(4, 8, "\x03\x06" "ONE");
             // Columns 30 to 46 lie between the title and the note, so they hold plain border to
             // compare the 17 columns of the note with.
             EXPECT_EQ(RowAt(55, 4, 17), RowAt(30, 4, 17));  // the border again
           }});
}

// 30 directories with 999 below each make 30000, and 30001 records with the root, which is within
// the limit. Names sort as text, so T9 comes after T29, and S998 after S99 and S997.
TEST_F(TreeWindowTest, ThirtyThousandDirectoriesAreShownWhole) {
  // 30 x 1000 directories, made directly.
  for (int i = 0; i < 30; ++i) {
    const std::string top = c / ("T" + std::to_string(i));
    ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
    for (int j = 0; j < 999; ++j) ASSERT_EQ(::mkdir((top + "/S" + std::to_string(j)).c_str(), 0755), 0);
  }
  Run({keys::End}, {[&] {
    EXPECT_EQ(PathShown(), "C:\\T9\\S998");  // T9 the last by name, S998 its last
    ExpectText(6, 20, "\x03\x06" "S998");
    ExpectText(4, 19, "  \x19\x06" "S997");  // T9 is the last: no line in its column
    EXPECT_EQ(RowAt(55, 4, 17), RowAt(30, 4, 17));  // the border: nothing was cut
  }});
}

// Uses the fixture of the drives and the screen as it is: the dialog is called directly, with its
// keys queued beforehand, so Run is not needed.
class DriveDialogTest : public PickerTest {};

// Enter takes the drive offered, a letter works in either case, and a digit counts from A. F1, Up,
// Ctrl-D and the minus sign are passed over until 4 picks D. No case may leave a trace on the
// screen.
TEST_F(DriveDialogTest, KeysOfTheDialog) {
  struct Case {
    std::vector<ScriptedKey> keys;
    int result;
    char drive;
  } cases[] = {
      {{keys::Enter}, kDriveChanged, 'C'},
      {{keys::Char('3')}, kDriveChanged, 'C'},
      {{keys::Char('c')}, kDriveChanged, 'C'},
      {{keys::Char('D')}, kDriveChanged, 'D'},
      {{keys::F1, keys::Up, keys::Ctrl('d'), keys::Char('-'), keys::Char('4')}, kDriveChanged, 'D'},
      {{keys::Esc}, kDriveUnchanged, 'C'},
      {{keys::Char('q'), keys::Enter}, kDriveUnchanged, 'C'},  // message 3, then a key
  };
  const std::vector<std::uint16_t> before = screen.Console().Display();
  for (const Case& k : cases) {
    // An earlier case may have ended on D, and the dialog offers the current drive.
    ASSERT_TRUE(dos::SelectDrive('C'));
    for (const ScriptedKey& key : k.keys) screen.Key(key);
    EXPECT_EQ(DriveChangeDialog(false, 0), k.result);
    EXPECT_EQ(dos::GetCurrentDrive(), k.drive);
    EXPECT_EQ(screen.Console().Display(), before);
  }
}

// The range runs from the lowest to the highest letter and doesn't show the gap at D. The texts
// are copied while the dialog is open and checked after it has returned.
TEST_F(DriveDialogTest, LayoutAndTheMissingDriveMessage) {
  ASSERT_TRUE(dos::SetDriveMap("A=" + c.path() + ";B=" + c.path() + ";C=" + c.path() + ";E=" + d.path()));
  std::string range, ask, field, message;
  int step = 0;
  screen.Console().SetExhaustedHandler([&] {
    if (step++ == 0) {
      // T = (24 - 7) / 2 = 8: the window covers rows 9 to 15.
      range = HeadlessScreen::Text(37, 9, 13);
      ask = HeadlessScreen::Text(27, 11, 23);
      field = HeadlessScreen::Text(54, 11, 1);
      screen.Key(keys::Char('z'));
    } else {
      // Z has no drive, so the next time input runs out the message is on the screen; Enter closes
      // it and the dialog ends without a change.
      message = HeadlessScreen::Text(23, 11, 37);
      screen.Key(keys::Enter);
    }
  });
  ASSERT_TRUE(dos::SelectDrive('C'));
  EXPECT_EQ(DriveChangeDialog(false, 0), kDriveUnchanged);
  EXPECT_EQ(range, " < A: - E: > ");
  EXPECT_EQ(ask, "\x91\x95\x92u\x96\xBC\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2.");
  EXPECT_EQ(field, "C");
  // Twelve bytes are six double-byte characters, enough to tell this message from others.
  EXPECT_EQ(message.substr(0, 12), "\x8E\x77\x92\xE8\x82\xB5\x82\xBD\x83\x68\x83\x89");  // 指定したドラ
}

// In a child process: the program's own set-up, with its private work drive T:.
TEST_F(DriveDialogTest, ThePrivateWorkDriveIsNeitherOfferedNorTaken) {
  test::HostDir tmp;
  // Changes the environment and the drive map of its whole process, so it runs apart from the
  // other tests. Each check that fails has an exit code of its own, 10 to 19, which names it in
  // the result.
  auto child = [&] {
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    ::setenv("ZEPRA_DRIVES", ("C=" + c.path() + ";D=" + d.path()).c_str(), 1);
    if (!dos::InitDosLayer(dos::DosLayerMode::Program) || dos::WorkDriveLetter() != 'T') std::_Exit(10);
    std::string range, message;
    int step = 0;
    screen.Console().SetExhaustedHandler([&] {
      if (step++ == 0) {
        // T: is in use by now, yet the range still ends at D:.
        range = HeadlessScreen::Text(37, 9, 13);
        screen.Key(keys::Char('t'));
      } else {
        message = HeadlessScreen::Text(23, 11, 37);
        screen.Key(keys::Enter);
      }
    });
    if (!dos::SelectDrive('C')) std::_Exit(19);
    if (DriveChangeDialog(false, 0) != kDriveUnchanged || dos::GetCurrentDrive() != 'C') std::_Exit(11);
    if (range != " < C: - D: > ") std::_Exit(12);
    if (message.substr(0, 12) != "\x8E\x77\x92\xE8\x82\xB5\x82\xBD\x83\x68\x83\x89") std::_Exit(13);  // 指定したドラ
    // A destination on it, by its letter or through another drive's path.
    const std::string work = *dos::DriveRoot('T');
    // The link puts the work directory inside drive D, so a path can reach it without the letter
    // T.
    if (::symlink(work.c_str(), (d / "LINK").c_str()) != 0) std::_Exit(14);
    if (!dos::OnPrivateWorkDrive("T:\\OUT") || !dos::OnPrivateWorkDrive("t:")) std::_Exit(15);
    // NEW and DEEPER don't exist: the answer has to come from the part of the path that does,
    // followed through the link.
    if (!dos::OnPrivateWorkDrive("D:\\LINK\\NEW\\DEEPER")) std::_Exit(16);
    if (dos::OnPrivateWorkDrive("D:\\") || dos::OnPrivateWorkDrive("C:\\OUT")) std::_Exit(17);
    // With C on the host's root the work directory has an ordinary path on C too, which must be
    // recognised as well.
    if (!dos::SetDriveMap("C=/") || !dos::OnPrivateWorkDrive(dos::DosPathOf(work + "/X"))) std::_Exit(18);
    // _Exit runs no destructors or exit handlers, so the layer has to be shut down by hand. For
    // the same reason the host directories are left for the parent to remove.
    dos::ShutdownDosLayer();
    std::_Exit(0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// The second argument is the scan code of a digit key. On the PC keyboard 1 is 02h, so 05h is 4
// for D and 0Ah is 9 for I. No keys are queued, since neither call may open the dialog.
TEST_F(DriveDialogTest, DirectSelection) {
  EXPECT_EQ(DriveChangeDialog(true, 0x05), kDriveChanged);  // 4: D
  EXPECT_EQ(dos::GetCurrentDrive(), 'D');
  EXPECT_EQ(DriveChangeDialog(true, 0x0A), kDriveUnchanged);  // 9: no I, and no message
  EXPECT_EQ(dos::GetCurrentDrive(), 'D');
}

}  // namespace
}  // namespace zepra::testing

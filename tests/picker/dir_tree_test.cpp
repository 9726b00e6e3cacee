// The tree scan, BuildTreePath and the cache file.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "picker/dir_tree.h"
#include "picker_fixture.h"
#include "platform/bios/headless_console.h"
#include "text/sjis.h"

namespace zepra::testing {
namespace {

class DirTreeTest : public PickerTest {
 protected:
  DirTree Scanned(char drive = 'C') {
    DirTree tree;
    tree.records.push_back({std::string(1, drive) + ":\\", 0});
    bool interrupted = false;
    ScanTree(tree, {}, interrupted);
    EXPECT_FALSE(interrupted);
    return tree;
  }
  static std::string Records(const DirTree& tree) {
    std::string out;
    for (const DirRecord& r : tree.records) out += std::to_string(r.depth) + r.name + " ";
    return out;
  }
};

TEST_F(DirTreeTest, AnEmptyDriveIsTheRootAloneAndOneCacheLine) {
  c.File("README.TXT", "x");  // files are no records
  DirTree tree = Scanned();
  EXPECT_EQ(tree.TreeLast(), 0);
  EXPECT_EQ(TreeCachePath(), "C:\\DORVEK.DIR");
  ASSERT_TRUE(WriteTreeCache(TreeCachePath(), tree));
  EXPECT_EQ(ReadHost(c / "DORVEK.DIR"), "00 C:\\\r\n");
  EXPECT_FALSE(test::HostExists(c / "DORVEK.DI$"));
}

TEST_F(DirTreeTest, RecordsInPreOrderAndTheirPaths) {
  c.Dir("A/B");
  c.Dir("C");
  c.File("A/FILE.TXT");
  DirTree tree = Scanned();
  EXPECT_EQ(Records(tree), "0C:\\ 1A 2B 1C ");
  EXPECT_EQ(BuildTreePath(tree, 0), "C:\\");
  EXPECT_EQ(BuildTreePath(tree, 1), "C:\\A");
  EXPECT_EQ(BuildTreePath(tree, 2), "C:\\A\\B");
  EXPECT_EQ(BuildTreePath(tree, 3), "C:\\C");
  EXPECT_EQ(BuildAllTreePaths(tree), (std::vector<std::string>{"C:\\", "C:\\A", "C:\\A\\B", "C:\\C"}));
}

TEST_F(DirTreeTest, CacheRoundTripInEitherCase) {
  c.Dir("SRC/LIB/X");
  c.Dir("SRC/INC");
  c.Dir("doc/Long-Host-Name-Kept");
  c.Dir("\xE8\xA1\xA8");  // 表: 95h 5Ch in code page 932, one component
  DirTree tree = Scanned();
  for (const char* nameCase : {"1", "2"}) {
    startupOptions.nameCase = nameCase;
    ASSERT_TRUE(WriteTreeCache(TreeCachePath(), tree));
    DirTree back;
    back.records.push_back({"C:\\", 0});
    ASSERT_TRUE(LoadTreeCache(TreeCachePath(), back)) << nameCase;
    ASSERT_EQ(back.records.size(), tree.records.size());
    for (std::size_t i = 0; i < tree.records.size(); ++i) {
      EXPECT_EQ(back.records[i].depth, tree.records[i].depth);
      EXPECT_TRUE(EqualNoCaseSjis(back.records[i].name, tree.records[i].name)) << back.records[i].name;
    }
  }
  const std::string text = ReadHost(c / "DORVEK.DIR");
  EXPECT_NE(text.find("01 c:\\\x95\x5C\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("02 c:\\doc\\long-host-name-kept\r\n"), std::string::npos) << text;
}

TEST_F(DirTreeTest, CacheInTheSiblingsHomeByOption) {
  d.Dir("HOME");
  siblingHome = "D:\\HOME\\";
  startupOptions.treeCacheInHome = "2";
  ASSERT_TRUE(dos::SelectDrive('D'));
  EXPECT_EQ(TreeCachePath(), "D:\\HOME\\DORVEK_D.DIR");
  DirTree tree = Scanned('D');
  ASSERT_TRUE(WriteTreeCache(TreeCachePath(), tree));
  EXPECT_TRUE(test::HostExists(d / "HOME/DORVEK_D.DIR"));
  EXPECT_FALSE(test::HostExists(d / "DORVEK.DIR"));
}

TEST_F(DirTreeTest, DamagedCachesAreRefusedWithoutACrash) {
  struct Case {
    std::string text;
    bool good;
    int treeLast;
  } cases[] = {
      {"00 C:\\\r\n01 C:\\A\r\n02 C:\\A\\B\r\n01 C:\\C\r\n", true, 3},
      {"00 C:\\\r\n01 C:\\A", true, 1},  // a last line without its line break
      {"00 c:\\\n01 c:\\a\n", true, 1},  // lower case, bare line feeds
      {"", false, 0},
      {"\x1A", false, 0},
      {"00 C:\\\r\n01 C:", false, 0},              // cut short
      {"00 C:\\\r\n0", false, 0},                  // cut in the depth
      {"xx C:\\\r\n", false, 0},                   // no digits
      {"00 D:\\\r\n01 D:\\A\r\n", true, 1},        // another letter's: the names count
      {"00 D:\\\r\n01 C:\\A\r\n", false, 0},       // a path that does not continue its root
      {"00 C:\\\r\n03 C:\\A\\B\\C\r\n", false, 0}, // a depth that jumps
      {"00 C:\\\r\n01 C:\\X\\Y\r\n", false, 0},    // a path that does not continue the tree
      {"00 C:\\\r\n02 C:\\A\r\n", false, 0},
      {"01 C:\\A\r\n", false, 0},                  // no root first
      {"00 C:\\\r\n\r\n01 C:\\A\r\n", false, 0},   // an empty line
      {std::string("00 C:\\\r\n01 C:\\\0A\r\n", 18), false, 0},  // a NUL in a name
      {"00 C:\\\r\n01 C:\\TAB\tNAME\r\n", true, 1},  // a tab is a name's
      {std::string(5000, '\xFF'), false, 0},
  };
  for (const Case& k : cases) {
    c.File("DORVEK.DIR", k.text);
    DirTree tree;
    tree.records.push_back({"C:\\", 0});
    EXPECT_EQ(LoadTreeCache("C:\\DORVEK.DIR", tree), k.good) << ::testing::PrintToString(k.text);
    EXPECT_EQ(tree.TreeLast(), k.treeLast);
    EXPECT_EQ(tree.records[0].name, "C:\\");
  }
}

TEST_F(DirTreeTest, LinesPastTheLimitAreIgnoredAndTheTreeSaysItIsCut) {
  std::string text = "00 C:\\\r\n";
  for (int i = 0; i < kTreeRecords - 1; ++i) text += "01 C:\\D" + std::to_string(i) + "\r\n";
  c.File("DORVEK.DIR", text);
  DirTree tree;
  tree.records.push_back({"C:\\", 0});
  ASSERT_TRUE(LoadTreeCache("C:\\DORVEK.DIR", tree));
  EXPECT_EQ(tree.TreeLast(), kTreeRecords - 1);
  EXPECT_FALSE(tree.cut);  // just full
  c.File("DORVEK.DIR", text + "01 C:\\MORE\r\n01 C:\\AND MORE\r\n");
  ASSERT_TRUE(LoadTreeCache("C:\\DORVEK.DIR", tree));
  EXPECT_EQ(tree.TreeLast(), kTreeRecords - 1);
  EXPECT_TRUE(tree.cut);
}

TEST_F(DirTreeTest, AWriteNeverDamagesAGoodCache) {
  c.Dir("A");
  const std::string good = "00 C:\\\r\n01 C:\\OLD\r\n";
  c.File("DORVEK.DIR", good);
  DirTree tree = Scanned();
  // A directory where the temporary file goes: nothing is replaced.
  c.Dir("DORVEK.DI$");
  EXPECT_FALSE(WriteTreeCache(TreeCachePath(), tree));
  EXPECT_EQ(ReadHost(c / "DORVEK.DIR"), good);
  std::filesystem::remove(c / "DORVEK.DI$");
  // A link planted at the temporary name: only the link goes, its target stays.
  const std::string outside = d.File("OUTSIDE.TXT", "keep");
  ASSERT_EQ(::symlink(outside.c_str(), (c / "DORVEK.DI$").c_str()), 0);
  EXPECT_TRUE(WriteTreeCache(TreeCachePath(), tree));
  EXPECT_EQ(ReadHost(outside), "keep");
  EXPECT_EQ(ReadHost(c / "DORVEK.DIR"), "00 C:\\\r\n01 C:\\A\r\n");
  EXPECT_FALSE(test::HostExists(c / "DORVEK.DI$"));
}

TEST_F(DirTreeTest, ADirectoryOrPipeNamedLikeTheCacheIsNoCache) {
  c.Dir("DORVEK.DIR");
  EXPECT_FALSE(TreeCacheExists("C:\\DORVEK.DIR"));
  DirTree tree = Scanned();
  EXPECT_FALSE(WriteTreeCache(TreeCachePath(), tree));
  EXPECT_TRUE(std::filesystem::is_directory(c / "DORVEK.DIR"));
  std::filesystem::remove(c / "DORVEK.DIR");
  ASSERT_EQ(::mkfifo((c / "DORVEK.DIR").c_str(), 0600), 0);
  EXPECT_FALSE(TreeCacheExists("C:\\DORVEK.DIR"));
  DirTree loaded;
  loaded.records.push_back({"C:\\", 0});
  EXPECT_FALSE(LoadTreeCache("C:\\DORVEK.DIR", loaded));  // and never blocks on the pipe
}

TEST_F(DirTreeTest, LinksToDirectoriesAreListedButNeverEntered) {
  c.Dir("A/SUB");
  c.Dir("B");
  d.Dir("OUT/DEEP");
  ASSERT_EQ(::symlink("..", (c / "A/LOOP").c_str()), 0);        // a loop back up
  ASSERT_EQ(::symlink((d / "OUT").c_str(), (c / "B/OUTSIDE").c_str()), 0);
  ASSERT_EQ(::symlink("B", (c / "BLINK").c_str()), 0);          // a link to a directory of the tree
  ASSERT_EQ(::symlink("A/SUB/LOOP2", (c / "A/SUB/LOOP2").c_str()), 0);  // a link to itself: no directory
  DirTree tree = Scanned();
  EXPECT_EQ(Records(tree), "0C:\\ 1A 2LOOP 2SUB 1B 2OUTSIDE 1BLINK ");
}

TEST_F(DirTreeTest, SearchAttributesAdmitHiddenAndSystemDirectories) {
  c.Dir(".HIDDEN/IN");
  c.Dir("SEEN");
  EXPECT_EQ(Records(Scanned()), "0C:\\ 1SEEN ");
  startupOptions.searchAttributes = '3';  // hidden
  EXPECT_EQ(Records(Scanned()), "0C:\\ 1.HIDDEN 2IN 1SEEN ");
}

TEST_F(DirTreeTest, SiblingsInTheOrderOfTheirNamesAsShown) {
  for (const char* name : {"beta", "L1", "a_long", "caf\xC3\xA9", "Zeta", "BETA2", "\xE8\xA1\xA8"}) c.Dir(name);
  c.Dir("beta/y");
  c.Dir("beta/X");
  DirTree tree = Scanned();
  // Upper case as the tree shows them; caf\xC3\xA9 keeps its bytes and is shown with a placeholder.
  EXPECT_EQ(Records(tree), "0C:\\ 1a_long 1beta 2X 2y 1BETA2 1caf\xC3\xA9 1L1 1Zeta 1\x95\x5C ");
  EXPECT_EQ(tree.records[6].Shown(), "caf\x81\xA6");
  EXPECT_EQ(tree.records[1].Shown(), "a_long");
  // '_' stands after the upper-case letters and before the lower-case ones.
  d.Dir("a_x");
  d.Dir("ab");
  EXPECT_EQ(Records(Scanned('D')), "0D:\\ 1ab 1a_x ");
  startupOptions.nameCase = "2";
  EXPECT_EQ(Records(Scanned('D')), "0D:\\ 1a_x 1ab ");
}

TEST_F(DirTreeTest, NamesNoDosPathOrCacheLineCanHoldAreLeftOut) {
  c.Dir("BACK\\SLASH/IN");  // a host name with a backslash: no DOS path names it
  c.Dir("LINE\nFEED");
  c.Dir("CTRL\x1AZ");     // Ctrl+Z would end the cache's text
  c.Dir("\xFF\xFEraw");   // no UTF-8: its bytes as they are
  c.Dir("OK");
  c.Dir("TAB\tNAME");     // a tab can stand on a cache line
  DirTree tree = Scanned();
  EXPECT_EQ(Records(tree), "0C:\\ 1OK 1TAB\tNAME 1\xFF\xFEraw ");
  EXPECT_EQ(tree.records[2].Shown(), "TAB\x81\xA6NAME");
  EXPECT_EQ(tree.records[3].Shown(), "\x81\xA6\x81\xA6raw");
  EXPECT_TRUE(WriteTreeCache(TreeCachePath(), tree));
  DirTree back;
  back.records.push_back({"C:\\", 0});
  EXPECT_TRUE(LoadTreeCache(TreeCachePath(), back));
  EXPECT_EQ(back.TreeLast(), 3);
  EXPECT_EQ(back.records[2].Shown(), "TAB\x81\xA6NAME");
}

TEST_F(DirTreeTest, TheHostRootWithoutItsPseudoFileSystems) {
  ASSERT_TRUE(dos::SetDriveMap("C=/"));
  DirTree tree = Scanned();
  ASSERT_GT(tree.TreeLast(), 0);
  for (const DirRecord& r : tree.records) {
    if (r.depth != 1) continue;
    for (const char* pseudo : {"proc", "sys", "dev", "run"}) EXPECT_NE(r.name, pseudo);
  }
}

TEST_F(DirTreeTest, AFullTreeStopsInPreOrderAndSaysItIsCut) {
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 70; ++j) {
      char name[32];
      std::snprintf(name, sizeof name, "D%02d/E%02d", i, j);
      c.Dir(name);
    }
  DirTree tree;
  tree.records.push_back({"C:\\", 0});
  bool interrupted = false;
  ScanHooks hooks;
  hooks.limit = 2048;
  ScanTree(tree, hooks, interrupted);
  EXPECT_EQ(tree.TreeLast(), 2047);
  EXPECT_TRUE(tree.cut);
  // Pre-order: D00 and its 70, D01 and its 70, ...: D28 is record 1989, 2047 its E57.
  EXPECT_EQ(BuildTreePath(tree, 2047), "C:\\D28\\E57");
  // Exactly as many directories as records: the tree is whole.
  hooks.limit = 30 * 71 + 1;
  ScanTree(tree, hooks, interrupted);
  EXPECT_EQ(tree.TreeLast(), 30 * 71);
  EXPECT_FALSE(tree.cut);
}

TEST_F(DirTreeTest, EscInterruptsTheScanWithMessage4) {
  for (int i = 0; i < 20; ++i) c.Dir("D" + std::to_string(i) + "/X");
  screen.Idle(25);  // the root's 20 entries and a few more go by
  screen.Key(keys::Esc);
  std::string box;
  screen.Console().SetExhaustedHandler([&] {
    box = HeadlessScreen::Text(23, 11, 37);  // the error box waits for a key
    screen.Key(keys::Enter);
  });
  DirTree tree;
  tree.records.push_back({"C:\\", 0});
  const int last = ScanDrive(tree);
  EXPECT_EQ(last, tree.TreeLast());
  EXPECT_GT(last, 0);
  EXPECT_LT(last, 40);
  EXPECT_EQ(box.substr(2, 14), "\xC3\xDE\xA8\xDA\xB8\xC4\xD8\xA5\xC2\xD8\xB0\x82\xCC\x8C");  // ﾃﾞｨﾚｸﾄﾘ･ﾂﾘｰの検
}

}  // namespace
}  // namespace zepra::testing

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "state/program_state.h"
#include "picker/path_history.h"
#include "platform/dos_drives.h"
#include "platform/dos_env.h"
#include "platform/test_host_dir.h"

namespace zepra {
namespace {

namespace fs = std::filesystem;

// The sibling's home is D:\HOME\ on a private directory; C:\WORK is current.
class History : public ::testing::Test {
 protected:
  void SetUp() override {
    home.Dir("HOME");
    ASSERT_EQ(::chdir(c.path().c_str()), 0);
    c.Dir("WORK");
    ASSERT_TRUE(dos::SetDriveMap("C=" + c.path() + ";D=" + home.path()));
    ASSERT_EQ(dos::SetCurrentDirectory("C:\\WORK"), 0);
    siblingHome = "D:\\HOME\\";
    pathHistory = PathHistory{};
  }
  void TearDown() override { [[maybe_unused]] int r = ::chdir("/"); }
  void WriteFile(const std::string& text) { home.File("HOME/DORVEK.PHS", text); }
  std::string ReadFile() {
    std::ifstream in(home / "HOME/DORVEK.PHS", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  test::HostDir c, home;
};

TEST_F(History, LoadCutsLongLinesAsTheReadsDo) {
  std::string l66(66, 'A'), l70(70, 'B'), l85(85, 'C');
  WriteFile("C:\\ONE\r\n" + l70 + "\r\n" + l85 + "\r\nC:\\LAST");
  LoadPathHistory();
  ASSERT_EQ(pathHistory.count, 5);
  EXPECT_EQ(pathHistory.entries[0], "C:\\ONE");
  EXPECT_EQ(pathHistory.entries[1], std::string(66, 'B'));  // cut to 66
  EXPECT_EQ(pathHistory.entries[2], std::string(66, 'C'));  // 79 characters read
  EXPECT_EQ(pathHistory.entries[3], std::string(6, 'C'));   // and the rest
  EXPECT_EQ(pathHistory.entries[4], "C:\\LAST");            // no line break: all of it
  EXPECT_EQ(pathHistory.nextSlot, 5);
}

TEST_F(History, LoadStopsAt45AndAMissingFileIsEmpty) {
  LoadPathHistory();
  EXPECT_EQ(pathHistory.count, 0);
  std::string text;
  for (int i = 0; i < 50; ++i) text += "C:\\D" + std::to_string(i) + "\r\n";
  WriteFile(text);
  LoadPathHistory();
  EXPECT_EQ(pathHistory.count, 45);
  EXPECT_EQ(pathHistory.entries[44], "C:\\D44");
  EXPECT_EQ(pathHistory.nextSlot, 44);
}

TEST_F(History, AddMovesAnEqualEntryAndWritesUpperCase) {
  WriteFile("C:\\OUT\r\nD:\\DATA\r\n");
  LoadPathHistory();
  AddToHistory("c:\\out\\");  // the same path, another case, a trailing backslash
  ASSERT_EQ(pathHistory.count, 2);
  EXPECT_EQ(pathHistory.entries[0], "D:\\DATA");
  EXPECT_EQ(pathHistory.entries[1], "C:\\OUT");
  AddToHistory("sub");  // relative: recorded in full
  AddToHistory("d:\\");  // a root keeps its backslash
  EXPECT_EQ(ReadFile(), "D:\\DATA\r\nC:\\OUT\r\nC:\\WORK\\SUB\r\nD:\\\r\n");
  AddToHistory("q:rel");  // no such drive: nothing
  EXPECT_EQ(pathHistory.count, 4);
  AddToHistory("C:\\" + std::string(70, 'L'));  // longer than an entry: never cut into another path
  EXPECT_EQ(pathHistory.count, 4);
}

TEST_F(History, FullHistoryDropsTheOldest) {
  for (int i = 0; i < 45; ++i) AddToHistory("C:\\D" + std::to_string(i));
  EXPECT_EQ(pathHistory.count, 45);
  EXPECT_EQ(pathHistory.nextSlot, 44);
  AddToHistory("C:\\NEW");
  EXPECT_EQ(pathHistory.count, 45);
  EXPECT_EQ(pathHistory.entries[0], "C:\\D1");
  EXPECT_EQ(pathHistory.entries[44], "C:\\NEW");
}

TEST_F(History, UnavailableRecordsNothing) {
  pathHistory.nextSlot = kHistoryUnavailable;
  AddToHistory("C:\\X");
  EXPECT_EQ(pathHistory.count, 0);
  EXPECT_FALSE(test::HostExists(home / "HOME/DORVEK.PHS"));
}

// The program's own file (standalone form): the same format, read and
// rewritten; each update replaces the file whole, nothing left beside it; a
// directory in the way of the file loses nothing and records in memory.
TEST_F(History, TheOwnFileIsTheSameFormatReplacedWhole) {
  ASSERT_EQ(::setenv("XDG_STATE_HOME", (home.path() + "/state").c_str(), 1), 0);
  const std::string own = dos::StateFilePath("history");
  ASSERT_EQ(own, "D:\\state\\zepra\\history");
  LoadOwnPathHistory(own);
  EXPECT_TRUE(HistoryAvailable());
  EXPECT_EQ(pathHistory.count, 0);
  AddToHistory("c:\\out");  // the directories are made as it is first written
  AddToHistory("D:\\DATA\\");
  std::ifstream in(home / "state/zepra/history", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "C:\\OUT\r\nD:\\DATA\r\n");
  EXPECT_EQ((fs::status(home / "state/zepra").permissions() & fs::perms::all), fs::perms::owner_all);
  for (const auto& entry : fs::directory_iterator(home / "state/zepra")) EXPECT_EQ(entry.path().filename(), "history");
  // Read back by the next run.
  pathHistory = PathHistory{};
  LoadOwnPathHistory(own);
  ASSERT_EQ(pathHistory.count, 2);
  EXPECT_EQ(pathHistory.entries[1], "D:\\DATA");
  // The sibling's file is not touched.
  EXPECT_FALSE(test::HostExists(home / "HOME/DORVEK.PHS"));
  // A directory where the file should be: kept, nothing written beside it.
  fs::remove(home / "state/zepra/history");
  fs::create_directory(home / "state/zepra/history");
  AddToHistory("C:\\NEXT");
  EXPECT_EQ(pathHistory.count, 3);
  EXPECT_TRUE(fs::is_directory(home / "state/zepra/history"));
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home / "state/zepra")) ++entries;
  EXPECT_EQ(entries, 1);
  ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace zepra

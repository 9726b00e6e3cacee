#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "state/program_state.h"
#include "picker/path_history.h"
#include "platform/dos_drives.h"
#include "platform/test_host_dir.h"

namespace zepra {
namespace {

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

}  // namespace
}  // namespace zepra

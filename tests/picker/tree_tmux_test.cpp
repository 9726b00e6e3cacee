// The tree window on a real terminal (tmux, 80x25) through tree_driver:
// the tree lines as box drawing, moving, making a directory with K, and the
// chosen path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/tmux_session.h"

namespace zepra::e2e {
namespace {

namespace fs = std::filesystem;

// Returns the whole text of the file, line ends included. A file that can't be opened gives an
// empty string, so a caller can poll with it.
std::string Lines(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TreeTmux, PickAndMakeADirectory) {
  if (!HaveTool("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const fs::path drive = dir.path() / "drive";
  fs::create_directories(drive / "A" / "B");
  fs::create_directories(drive / "C");
  const fs::path result = dir.path() / "result";
  TmuxSession session(dir.path(), "cd " + ShellQuote(drive.string()) + " && env TERM=xterm-256color ZEPRA_DRIVES=" +
                                      ShellQuote("C=" + drive.string()) + " " + TREE_DRIVER + " " +
                                      ShellQuote(result.string()));
  // The checks below read one snapshot, so the window has to be up first; the path line is the
  // sign of that.
  ASSERT_TRUE(session.WaitFor([](const Screen& s) { return s.Text(3, 5, 8) == "Path=C:\\"; })) << session.Show().Dump();
  const Screen first = session.Show();
  EXPECT_EQ(first.Text(52, 6, 16), " ファイルの一覧 ");
  EXPECT_EQ(first.Text(4, 8, 3), "├─A");
  EXPECT_EQ(first.Text(4, 9, 5), "│ └─B");
  EXPECT_EQ(first.Text(4, 10, 3), "└─C");
  EXPECT_EQ(first.Text(4, 23, 8), "Esc:中断");

  session.Send("Down");
  // The blank after A makes the match exact: a longer name that starts with A would not pass.
  ASSERT_TRUE(session.WaitFor([](const Screen& s) { return s.Text(3, 5, 10) == "Path=C:\\A "; }));
  session.Send("k");
  session.Send("N E W D I R");
  // A is on row 8, so its first child opens on row 9; the name starts at column 8, after two
  // columns of indent and two of tree lines.
  ASSERT_TRUE(session.WaitFor([](const Screen& s) { return s.Text(8, 9, 6) == "NEWDIR"; })) << session.Show().Dump();
  session.Send("Enter");
  ASSERT_TRUE(session.WaitFor([](const Screen& s) { return s.Text(3, 5, 17) == "Path=C:\\A\\NEWDIR "; }))
      << session.Show().Dump();
  EXPECT_TRUE(fs::is_directory(drive / "A" / "NEWDIR"));
  session.Send("Enter");
  ASSERT_TRUE(WaitForFile(result));
  // The file exists as soon as the driver opens it, before its text is in. The full result is 14
  // bytes: 11 for the path, 1 for the drive letter and 2 line ends.
  ASSERT_TRUE(session.WaitFor([&](const Screen&) { return Lines(result).size() >= 14; }));
  EXPECT_EQ(Lines(result), "C:\\A\\NEWDIR\nC\n");
}

}  // namespace
}  // namespace zepra::e2e

// Extract into a directory picked in the tree window, in the real program
// in tmux (80x25): U, Enter on the empty destination prompt, the directory
// chosen in the tree; then a new directory made there with K and chosen.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tmux_session.h"

namespace zepra::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kZepra = ZEPRA_BIN_DIR "/zepra";

class ExtractTreeE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"tmux", "jlha"})
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    if (!fs::exists(kZepra)) GTEST_SKIP() << "build/bin/zepra is not built";
    drive_ = dir_.path() / "drive";
    tmp_ = dir_.path() / "tmp";
    fs::create_directories(drive_ / "out");
    fs::create_directories(drive_ / "work");
    fs::create_directories(tmp_);
    WriteFile(drive_ / "work" / "one.txt", "first\n");
    WriteFile(drive_ / "work" / "two.txt", "second\n");
    ASSERT_EQ(std::system(("cd " + ShellQuote((drive_ / "work").string()) +
                           " && jlha a test.lzh one.txt two.txt >/dev/null 2>&1 && rm one.txt two.txt")
                              .c_str()),
              0);
  }

  // The program on the archive, drive C: the test's own directory.
  std::unique_ptr<TmuxSession> Start() {
    const fs::path script = dir_.path() / "run.sh";
    WriteFile(script, "cd " + ShellQuote((drive_ / "work").string()) + "\n" +
                          "env TERM=xterm-256color TMPDIR=" + ShellQuote(tmp_.string()) +
                          " ZEPRA_DRIVES=" + ShellQuote("C=" + drive_.string()) + " " + kZepra +
                          " TEST.LZH\necho $? > " + ShellQuote((dir_.path() / "exit").string()) + "\n");
    auto session = std::make_unique<TmuxSession>(dir_.path(), "sh " + ShellQuote(script.string()));
    EXPECT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(30, 1, 11) == "ZEPRA V2.13" && s.Text(43, 3, 1) != " "; }))
        << session->Show().Dump();
    return session;
  }

  // U, then Enter on the empty prompt: the tree window of drive C.
  static void OpenTree(const TmuxSession& session) {
    session.Send("u");
    ASSERT_TRUE(session.WaitFor([](const Screen& s) { return s.Row(16).find("解凍先のディレクトリを指定して下さい") != std::string::npos; }))
        << session.Show().Dump();
    session.Send("Enter");
    ASSERT_TRUE(session.WaitFor([](const Screen& s) { return s.Text(3, 5, 8) == "Path=C:\\"; })) << session.Show().Dump();
  }

  // The extraction ran and waits for a key; the list comes back.
  static void FinishExtraction(const TmuxSession& session) {
    ASSERT_TRUE(session.WaitFor([](const Screen& s) {
      for (int row = 1; row <= 25; ++row)
        if (s.Row(row).find("どれかキーを押して下さい") != std::string::npos) return true;
      return false;
    })) << session.Show().Dump();
    session.Send("Space");
    ASSERT_TRUE(session.WaitFor([](const Screen& s) { return s.Text(30, 1, 11) == "ZEPRA V2.13"; })) << session.Show().Dump();
  }

  TempDir dir_;
  fs::path drive_, tmp_;
};

TEST_F(ExtractTreeE2eTest, IntoAPickedDirectoryAndIntoOneMadeWithK) {
  auto session = Start();
  ASSERT_NO_FATAL_FAILURE(OpenTree(*session));
  // The tree C:\, OUT, WORK with the cursor on the current directory WORK.
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(3, 5, 13) == "Path=C:\\WORK "; })) << session->Show().Dump();
  session->Send("Up");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(3, 5, 12) == "Path=C:\\OUT "; }));
  session->Send("Enter");
  ASSERT_NO_FATAL_FAILURE(FinishExtraction(*session));
  // The member under the cursor, the first of the list.
  EXPECT_EQ(ReadFile(drive_ / "out" / "one.txt") + ReadFile(drive_ / "out" / "ONE.TXT"), "first\n");

  // A new directory below OUT, made in the tree and chosen.
  ASSERT_NO_FATAL_FAILURE(OpenTree(*session));
  session->Send("Up");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(3, 5, 12) == "Path=C:\\OUT "; }));
  session->Send("k");
  session->Send("N E W");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(8, 9, 3) == "NEW"; })) << session->Show().Dump();
  session->Send("Enter");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(3, 5, 16) == "Path=C:\\OUT\\NEW "; }))
      << session->Show().Dump();
  session->Send("Enter");
  ASSERT_NO_FATAL_FAILURE(FinishExtraction(*session));
  EXPECT_TRUE(fs::is_directory(drive_ / "out" / "NEW"));
  EXPECT_EQ(ReadFile(drive_ / "out" / "NEW" / "one.txt") + ReadFile(drive_ / "out" / "NEW" / "ONE.TXT"), "first\n");
  session->Send("q");
  ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
}

// A directory whose name CP932 cannot show: shown with a placeholder, and
// the extraction lands in the real directory.
TEST_F(ExtractTreeE2eTest, IntoADirectoryNamedOutsideCodePage932) {
  fs::create_directories(drive_ / "caf\xC3\xA9");
  auto session = Start();
  ASSERT_NO_FATAL_FAILURE(OpenTree(*session));
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(3, 5, 13) == "Path=C:\\WORK "; })) << session->Show().Dump();
  session->Send("Up");
  session->Send("Up");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(5).find("Path=C:\\CAF※ ") != std::string::npos; }))
      << session->Show().Dump();
  session->Send("Enter");
  ASSERT_NO_FATAL_FAILURE(FinishExtraction(*session));
  EXPECT_EQ(ReadFile(drive_ / "caf\xC3\xA9" / "one.txt") + ReadFile(drive_ / "caf\xC3\xA9" / "ONE.TXT"), "first\n");
  session->Send("q");
  ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
}

// The private work drive T: is emptied at exit: the drive dialog leaves it
// out and the prompt refuses it, with a message.
TEST_F(ExtractTreeE2eTest, ThePrivateWorkDriveIsNoDestination) {
  auto session = Start();
  session->Send("u");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(16).find("解凍先のディレクトリを指定して下さい") != std::string::npos; }))
      << session->Show().Dump();
  session->Send("T : '\\' O U T Enter");
  auto refused = [](const Screen& s) {
    for (int row = 1; row <= 25; ++row)
      if (s.Row(row).find("解凍先に作業ドライブは使えません") != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(session->WaitFor(refused)) << session->Show().Dump();
  session->Send("Space");
  ASSERT_TRUE(session->WaitFor([&](const Screen& s) { return !refused(s); })) << session->Show().Dump();
  // Back at the prompt: emptied, Enter opens the tree; L shows C: alone.
  session->Send("C-u");
  for (int i = 0; i < 6; ++i) session->Send("BSpace");
  session->Send("Enter");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(3, 5, 8) == "Path=C:\\"; })) << session->Show().Dump();
  session->Send("l");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(9).find(" < C: - C: > ") != std::string::npos; }))
      << session->Show().Dump();
  session->Send("t");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) {
    for (int row = 1; row <= 25; ++row)
      if (s.Row(row).find("指定したドライブ") != std::string::npos) return true;
    return false;
  })) << session->Show().Dump();
  session->Send("Enter");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(9).find(" < C: - C: > ") == std::string::npos; }))
      << session->Show().Dump();
  session->Send("Escape");  // the tree: back at the prompt
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(3, 5, 8) != "Path=C:\\"; })) << session->Show().Dump();
  session->Send("Escape");  // the prompt: back at the list
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(16).find("解凍先のディレクトリ") == std::string::npos; }))
      << session->Show().Dump();
  session->Send("q");
  ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
  EXPECT_FALSE(fs::exists(drive_ / "OUT"));
}

// Another process swapping a directory of the destination for a link to a
// place outside it, over and over, while the program extracts 3,000
// members into that directory: nothing appears outside, and every member
// is either in the destination or refused on the screen.
TEST_F(ExtractTreeE2eTest, ADirectorySwappedForALinkMeanwhileLeadsNowhere) {
  constexpr int kMembers = 3000;
  fs::path src = dir_.path() / "src";
  for (int i = 0; i < kMembers; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "SUB/F%04d.TXT", i);
    WriteFile(src / name, "x\n");
  }
  // In name order: F0000.TXT goes out first.
  ASSERT_EQ(std::system(("cd " + ShellQuote(src.string()) + " && jlha a " +
                         ShellQuote((drive_ / "work" / "test.lzh").string()) +
                         " $(ls SUB/*.TXT | sort) >/dev/null 2>&1 && rm -f " +
                         ShellQuote((drive_ / "work" / "test.lzh").string()) + ".bak")
                            .c_str()),
            0);
  // test.lzh now holds one.txt, two.txt and SUB\Fnnnn.TXT.
  fs::create_directories(drive_ / "dest" / "SUB");
  fs::create_directories(drive_ / "outside");
  auto session = Start();
  session->Send("Home");
  session->Send("u");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(16).find("解凍先のディレクトリを指定して下さい") != std::string::npos; }))
      << session->Show().Dump();
  session->Send("-l " + ShellQuote("C:\\DEST\\"));
  const std::string sub = (drive_ / "dest" / "SUB").string();
  pid_t swapper = ::fork();
  if (swapper == 0) {
    // From the first member written on.
    const std::string first = sub + "/F0000.TXT";
    for (long wait = 0; wait < 100000000 && ::access(first.c_str(), F_OK) != 0; ++wait) {
    }
    const std::string aside = sub + ".old";
    for (unsigned n = 0;; ++n) {
      struct stat st {};
      std::string to = aside + std::to_string(n % 4096);
      if (::lstat(sub.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ::rename(sub.c_str(), to.c_str());
      ::symlink("../outside", sub.c_str());
      for (int spin = 0; spin < 2000; ++spin) ::getppid();
      ::unlink(sub.c_str());
    }
  }
  session->Send("Enter");
  ASSERT_NO_FATAL_FAILURE(FinishExtraction(*session));
  ::kill(swapper, SIGKILL);
  ::waitpid(swapper, nullptr, 0);
  EXPECT_TRUE(fs::is_empty(drive_ / "outside"));
  // What went in is in the directories the swapper moved aside, or in SUB.
  int inside = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(drive_ / "dest")) {
    if (!e.is_symlink() && e.is_regular_file()) ++inside;
  }
  EXPECT_GT(inside, 0);
  EXPECT_LE(inside, kMembers);
  session->Send("q");
  ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
}

}  // namespace
}  // namespace zepra::e2e

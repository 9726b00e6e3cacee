// The runner on a real terminal (tmux, 80x25), driven by runner_driver with
// the program's own start-up and shutdown and the real zepracmd: the
// terminal is handed to the child in its normal modes and taken back, a
// break key ends the child but not the program, and SIGTERM or SIGHUP end
// the program through its shutdown while a child runs or the viewer is up.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"

namespace zepra::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDriver = RUNNER_DRIVER;
constexpr const char* kZepracmd = ZEPRA_BIN_DIR "/zepracmd";

// What the member prints and records about the terminal it was given.
constexpr const char* kChildScript =
    "#!/bin/sh\n"
    "stty -a > \"$OUT/stty\"\n"
    "grep SigIgn /proc/self/status > \"$OUT/sigign\"\n"
    "tmux display -p '#{alternate_on}' > \"$OUT/alt\"\n"
    "echo CHILD SAYS HELLO\n"
    "if [ \"$1\" = wait ]; then echo ready > \"$OUT/ready\"; sleep 5; fi\n";

class RunnerE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"tmux", "jlha"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    if (!fs::exists(kZepracmd)) GTEST_SKIP() << "build/bin/zepracmd is not built";
    work_ = dir_.path() / "work";
    tmp_ = dir_.path() / "tmp";
    out_ = dir_.path() / "out";
    for (const fs::path& d : {work_, tmp_, out_}) fs::create_directories(d);
    WriteFile(work_ / "run.sh", kChildScript);
    WriteFile(work_ / "readme.txt", "hello from the viewer\n");
    ASSERT_EQ(std::system(("cd " + ShellQuote(work_.string()) + " && jlha a test.lzh run.sh readme.txt >/dev/null 2>&1")
                              .c_str()),
              0);
  }

  std::unique_ptr<TmuxSession> Launch(const std::string& args) {
    const fs::path script = dir_.path() / "run.sh";
    // Job control, as in a user's shell: the program is a job of its own,
    // and a break key typed for it never reaches the shell.
    WriteFile(script, "set -m\ncd " + ShellQuote(work_.string()) + "\n" + "sh -c 'echo $$ > " + (dir_.path() / "pid").string() +
                          "; exec env TERM=xterm-256color TMPDIR=" + tmp_.string() + " OUT=" + out_.string() +
                          " PATH=" + (dir_.path() / "bin").string() + ":$PATH COMSPEC=" + kZepracmd + " " + kDriver + " " + args + "'\n" + "echo $? > " +
                          (dir_.path() / "exit").string() + "\n" + "sleep 60\n");  // the pane stays to be looked at
    return std::make_unique<TmuxSession>(dir_.path(), "sh " + ShellQuote(script.string()));
  }

  pid_t Pid() {
    EXPECT_TRUE(WaitForFile(dir_.path() / "pid"));
    return static_cast<pid_t>(std::atoi(ReadFile(dir_.path() / "pid").c_str()));
  }

  std::string AlternateOn() {
    std::string on = Capture("tmux -S " + ShellQuote((dir_.path() / "tmux.sock").string()) +
                             " display -p '#{alternate_on}'");
    while (!on.empty() && on.back() == '\n') on.pop_back();
    return on;
  }

  static bool Shows(const Screen& s, const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
      if (s.Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Ended through the shutdown: the exit code, no work directory left, the
  // terminal's normal screen back.
  void ExpectShutDown(const std::string& code) {
    ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
    EXPECT_EQ(ReadFile(dir_.path() / "exit"), code + "\n");
    EXPECT_TRUE(fs::is_empty(tmp_)) << "left behind in " << tmp_;
    EXPECT_EQ(AlternateOn(), "0");
  }

  TempDir dir_;
  fs::path work_, tmp_, out_;
};

TEST_F(RunnerE2eTest, TheChildGetsTheTerminalAndABreakKeyEndsOnlyTheChild) {
  auto session = Launch("test.lzh run RUN.SH \"RUN.SH wait\"");
  const pid_t pid = Pid();
  ASSERT_TRUE(WaitForFile(out_ / "ready")) << session->Show().Dump();

  // The normal screen in its line mode, with echo and break keys, and the
  // break signals at their defaults.
  EXPECT_EQ(ReadFile(out_ / "alt"), "0\n");
  std::string stty = " " + ReadFile(out_ / "stty") + " ";
  for (char& c : stty) c = c == '\n' ? ' ' : c;
  for (const char* mode : {" isig ", " icanon ", " echo ", " icrnl ", " ixon "}) {
    EXPECT_NE(stty.find(mode), std::string::npos) << mode << " in" << stty;
  }
  const std::string sigign = ReadFile(out_ / "sigign");
  const unsigned long ignored = std::strtoul(sigign.substr(sigign.find(':') + 1).c_str(), nullptr, 16);
  EXPECT_EQ(ignored & ((1UL << (SIGINT - 1)) | (1UL << (SIGQUIT - 1)) | (1UL << (SIGTSTP - 1))), 0UL) << sigign;

  session->Send("C-c");
  // どれかキーを押して下さい... below the child's own output.
  ASSERT_TRUE(session->WaitFor([](const Screen& s) {
    return Shows(s, "\u3069\u308C\u304B\u30AD\u30FC\u3092\u62BC\u3057\u3066\u4E0B\u3055\u3044...") &&
           Shows(s, "CHILD SAYS HELLO");
  })) << session->Show().Dump();
  EXPECT_EQ(::kill(pid, 0), 0) << "the break key ended the program";
  // Between two children too: the terminal is in line mode, yet a break
  // signal for the program itself does nothing.
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  ASSERT_EQ(::kill(pid, SIGQUIT), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(::kill(pid, 0), 0) << "SIGINT or SIGQUIT ended the program";
  EXPECT_FALSE(fs::exists(dir_.path() / "exit"));

  // One key, and the list is back, painted whole.
  session->Send("x");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(3, 3, 11) == "RUNNER BACK"; }))
      << session->Show().Dump();
  EXPECT_FALSE(Shows(session->Show(), "CHILD SAYS HELLO")) << session->Show().Dump();
  EXPECT_EQ(AlternateOn(), "1");
  // The copy extracted for the run is gone again.
  for (const auto& e : fs::recursive_directory_iterator(tmp_)) EXPECT_NE(e.path().filename(), "run.sh");

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ExpectShutDown("1");
  // The child's output stays where it was written: on the normal screen,
  // and the key that answered the wait was not echoed there.
  const Screen after = session->Show();
  EXPECT_TRUE(Shows(after, "CHILD SAYS HELLO")) << after.Dump();
  bool waitLineFound = false;
  for (int row = 1; row <= 25; ++row) {
    const std::string text = after.Row(row);
    const std::string wait = "\u3069\u308C\u304B\u30AD\u30FC\u3092\u62BC\u3057\u3066\u4E0B\u3055\u3044...";
    if (const auto at = text.find(wait); at != std::string::npos) {
      waitLineFound = true;
      EXPECT_EQ(text.find_first_not_of(' ', at + wait.size()), std::string::npos) << after.Dump();
    }
  }
  EXPECT_TRUE(waitLineFound) << after.Dump();
}

// Behind the program's screen: the display stays, the child still gets the
// line mode and its break key, and whatever it wrote is painted over.
TEST_F(RunnerE2eTest, AQuietChildRunsBehindTheScreenThatIsThenShownWhole) {
  WriteFile(dir_.path() / "bin" / "quiet.sh",
            "#!/bin/sh\nstty -a > \"$OUT/stty\"\ntmux display -p '#{alternate_on}' > \"$OUT/alt\"\n"
            "echo QUIET GARBAGE\necho QUIET GARBAGE\n");
  fs::permissions(dir_.path() / "bin" / "quiet.sh", fs::perms::owner_all);
  auto session = Launch("test.lzh quiet - \"QUIET.SH D:\\\\A.LZH\"");
  const pid_t pid = Pid();
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(3, 3, 11) == "RUNNER BACK"; }))
      << session->Show().Dump();
  EXPECT_FALSE(Shows(session->Show(), "QUIET GARBAGE")) << session->Show().Dump();
  EXPECT_EQ(ReadFile(out_ / "alt"), "1\n");
  std::string stty = " " + ReadFile(out_ / "stty") + " ";
  for (char& c : stty) c = c == '\n' ? ' ' : c;
  EXPECT_NE(stty.find(" isig "), std::string::npos) << stty;
  EXPECT_NE(stty.find(" icanon "), std::string::npos) << stty;
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ExpectShutDown("1");
}

// A DOS program with no DOSBox on the host: a clear line, then the usual
// wait for a key, and the program goes on.
TEST_F(RunnerE2eTest, ADosProgramWithoutDosboxGetsAClearMessage) {
  if (HaveTool("dosbox")) GTEST_SKIP() << "dosbox is installed: this checks the message without it";
  WriteFile(work_ / "game.com", "\xB4\x09\xBA\x08\x01\xCD\x21\xC3hi$");
  ASSERT_EQ(std::system(("cd " + ShellQuote(work_.string()) + " && jlha a test.lzh game.com >/dev/null 2>&1").c_str()),
            0);
  auto session = Launch("test.lzh run GAME.COM GAME.COM");
  const pid_t pid = Pid();
  ASSERT_TRUE(session->WaitFor([](const Screen& s) {
    return Shows(s, "cannot run here without DOSBox") &&
           Shows(s, "\u3069\u308C\u304B\u30AD\u30FC\u3092\u62BC\u3057\u3066\u4E0B\u3055\u3044...");
  })) << session->Show().Dump();
  session->Send("Enter");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(3, 3, 11) == "RUNNER BACK"; }))
      << session->Show().Dump();
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ExpectShutDown("1");
}

TEST_F(RunnerE2eTest, SigtermWhileAChildRunsEndsThroughTheShutdown) {
  auto session = Launch("test.lzh run RUN.SH \"RUN.SH wait\"");
  const pid_t pid = Pid();
  ASSERT_TRUE(WaitForFile(out_ / "ready")) << session->Show().Dump();
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ExpectShutDown("1");
}

TEST_F(RunnerE2eTest, BreakKeysDoNothingInTheViewerAndSighupEndsThroughTheShutdown) {
  auto session = Launch("test.lzh view README.TXT revuz");
  const pid_t pid = Pid();
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return Shows(s, "hello from the viewer"); }))
      << session->Show().Dump();
  session->Send("C-c");
  session->Send("C-\\\\");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(::kill(pid, 0), 0);
  EXPECT_TRUE(Shows(session->Show(), "hello from the viewer")) << session->Show().Dump();
  EXPECT_EQ(AlternateOn(), "1");
  ASSERT_EQ(::kill(pid, SIGHUP), 0);
  ExpectShutDown("1");
}

}  // namespace
}  // namespace zepra::e2e

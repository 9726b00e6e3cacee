// An edit is never lost, in the real program in tmux (80x25) with the real
// zepracmd: the terminal closed or a break key typed while a change is
// written, a hang-up while a change waits in a nested level, edits that
// fail. The command processor is zepracmd behind a gate that holds chosen
// lines until the test has done its harm, so nothing depends on timing.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tmux_session.h"

namespace zepra::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kZepra = ZEPRA_BIN_DIR "/zepra";
constexpr const char* kZepracmd = ZEPRA_BIN_DIR "/zepracmd";

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  return text;
}

class KeptEditsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"tmux", "jlha", "lhasa"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    if (!fs::exists(kZepra)) GTEST_SKIP() << "build/bin/zepra is not built";
    ASSERT_FALSE(dir_.path().empty());
    work_ = dir_.path() / "work";
    stage_ = dir_.path() / "stage";
    tmp_ = dir_.path() / "tmp";
    bin_ = dir_.path() / "bin";
    for (const fs::path& d : {work_, stage_, tmp_, bin_}) fs::create_directories(d);
    Script("edit15", "for f; do printf 'edited\\n' >> \"$f\"; done\n");
  }

  void Script(const std::string& name, const std::string& body) {
    WriteFile(bin_ / name, "#!/bin/sh\n" + body);
    fs::permissions(bin_ / name, fs::perms::owner_all);
  }

  void Stage(const std::string& command) {
    ASSERT_EQ(std::system(("cd " + ShellQuote(stage_.string()) + " && (" + command + ") >/dev/null 2>&1").c_str()), 0)
        << command;
  }

  // work/a.lzh holding inner.lzh (a.txt, b.txt) and readme.txt.
  void MakeNested() {
    Stage("printf 'alpha\\n' > a.txt && printf 'beta\\n' > b.txt && jlha a inner.lzh a.txt b.txt && "
          "printf 'readme\\n' > readme.txt && jlha a a.lzh inner.lzh readme.txt && cp a.lzh " +
          ShellQuote(work_.string()));
  }

  // The command processor holds the lines that match the shell pattern
  // until the file "go" exists, having made "held" first.
  void GateLines(const std::string& pattern, const std::string& exclude = "") {
    const std::string held = ShellQuote((dir_.path() / "held").string());
    const std::string go = ShellQuote((dir_.path() / "go").string());
    Script("cmd15", "case \"$2\" in\n" + (exclude.empty() ? std::string() : "  " + exclude + ") ;;\n") + "  " +
                        pattern + ") echo held > " + held + "; i=0; while [ ! -e " + go +
                        " ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done ;;\n"
                        "esac\nexec " +
                        std::string(kZepracmd) + " \"$@\"\n");
    comspec_ = (bin_ / "cmd15").string();
  }
  bool WaitHeld() const { return WaitForFile(dir_.path() / "held"); }
  void Release() const { WriteFile(dir_.path() / "go", "go"); }

  // The program on the archive with more arguments; the shell records its
  // pid, its standard error and its exit code.
  std::unique_ptr<TmuxSession> Start(const std::string& arguments) {
    const fs::path script = dir_.path() / "run.sh";
    WriteFile(script, "cd " + ShellQuote(work_.string()) + "\n" + "sh -c 'echo $$ > " +
                          (dir_.path() / "pid").string() + "; exec env TERM=xterm-256color TMPDIR=" + tmp_.string() +
                          " XDG_STATE_HOME=" + (dir_.path() / "state").string() + " PATH=" + bin_.string() +
                          ":$PATH " + (comspec_.empty() ? std::string() : "COMSPEC=" + comspec_ + " ") + kZepra +
                          " " + arguments + " 2>" + (dir_.path() / "err").string() + "'\n" + "echo $? > " +
                          (dir_.path() / "exit").string() + "\n");
    auto session = std::make_unique<TmuxSession>(dir_.path(), "sh " + ShellQuote(script.string()));
    EXPECT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(43, 3, 1) != " "; })) << session->Show().Dump();
    return session;
  }

  static bool Reach(const TmuxSession& session, const std::string& key, const std::string& chain) {
    session.Send(key);
    return session.WaitFor([&](const Screen& s) { return s.Text(17, 2, 40).rfind(chain + " ", 0) == 0; });
  }

  static bool Shows(const Screen& s, const std::string& text) {
    for (int row = 1; row <= 25; ++row)
      if (s.Row(row).find(text) != std::string::npos) return true;
    return false;
  }

  // Edit on the current member, answered Yes; true once the list shows the
  // first member with the size the editor made.
  static bool EditFirst(const TmuxSession& session, const std::string& size) {
    session.Send("e");
    if (!session.WaitFor([](const Screen& s) { return s.Row(13).find("Y:") != std::string::npos; })) return false;
    session.Send("y");
    return session.WaitFor([&](const Screen& s) { return s.Text(17, 5, 11).find(size) != std::string::npos; });
  }

  // Waits until the program's process has gone (the shell that records its
  // exit code may have gone with the terminal).
  bool WaitGone(std::chrono::seconds timeout = std::chrono::seconds(20)) const {
    const std::string pid = FirstLine(dir_.path() / "pid");
    if (pid.empty()) return false;
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (::kill(std::stoi(pid), 0) != 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  bool SendUntilEnded(const TmuxSession& session, const std::string& key) {
    for (int attempt = 0; attempt < 15; ++attempt) {
      session.Send(key);
      if (WaitForFile(dir_.path() / "exit", std::chrono::seconds(1))) return true;
    }
    return false;
  }

  // A member of an archive (of one nested in it, with inner) as lhasa
  // extracts it.
  std::string Member(const fs::path& archive, const std::string& name, const std::string& inner = "") const {
    if (inner.empty()) return Capture("lhasa pq " + ShellQuote(archive.string()) + " " + name);
    const fs::path copy = dir_.path() / "check.lzh";
    WriteFile(copy, Capture("lhasa pq " + ShellQuote(archive.string()) + " " + inner));
    return Capture("lhasa pq " + ShellQuote(copy.string()) + " " + name);
  }

  std::string Stderr() const { return ReadFile(dir_.path() / "err"); }

  TempDir dir_;
  fs::path work_, stage_, tmp_, bin_;
  std::string comspec_;
};

// The terminal closed while a change is written back into the archive on
// disk: the write-back is not stopped with the program, and the change is
// in the archive once the program has gone.
TEST_F(KeptEditsE2eTest, TheTerminalClosedDuringAWriteBackLeavesTheChangeInTheArchive) {
  MakeNested();
  // The write-back into a.lzh, not the move-back inside the work directory.
  GateLines("'LHA m '*", "'LHA m '*'$ZEPRA$'*");
  auto session = Start("a.lzh /Eedit15");
  ASSERT_TRUE(Reach(*session, "Enter", "A.LZH/INNER.LZH")) << session->Show().Dump();
  ASSERT_TRUE(EditFirst(*session, "13")) << session->Show().Dump();
  session->Send("q");
  ASSERT_TRUE(WaitHeld()) << session->Show().Dump();
  session->KillPane();
  Release();
  ASSERT_TRUE(WaitGone());
  EXPECT_EQ(Member(work_ / "a.lzh", "a.txt", "inner.lzh"), "alpha\nedited\n");
  EXPECT_EQ(Member(work_ / "a.lzh", "readme.txt"), "readme\n");
  EXPECT_TRUE(fs::is_empty(tmp_)) << "left behind in " << tmp_;
}

// Ctrl+C typed while the edited file is moved back: the move-back is not
// interrupted (the key stays a key of the list), and the edit is in the
// archive.
TEST_F(KeptEditsE2eTest, CtrlCDuringTheMoveBackDoesNotStopIt) {
  Stage("printf 'alpha\\n' > a.txt && printf 'beta\\n' > b.txt && jlha a a.lzh a.txt b.txt && cp a.lzh " +
        ShellQuote(work_.string()));
  GateLines("'LHA m '*");
  auto session = Start("a.lzh /Eedit15");
  session->Send("e");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(13).find("Y:") != std::string::npos; }));
  session->Send("y");
  ASSERT_TRUE(WaitHeld()) << session->Show().Dump();
  session->Send("C-c");
  Release();
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(17, 5, 11).find("13") != std::string::npos; }))
      << session->Show().Dump();
  ASSERT_TRUE(SendUntilEnded(*session, "q"));
  EXPECT_EQ(FirstLine(dir_.path() / "exit"), "0");
  EXPECT_EQ(Member(work_ / "a.lzh", "a.txt"), "alpha\nedited\n");
  EXPECT_EQ(Member(work_ / "a.lzh", "b.txt"), "beta\n");
}

}  // namespace
}  // namespace zepra::e2e

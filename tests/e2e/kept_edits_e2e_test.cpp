// An edit is never lost, in the real program in tmux (80x25) with the real
// zepracmd: the terminal closed or a break key typed while a change is
// written, a hang-up while a change waits in a nested level, edits that
// fail. The command processor is zepracmd behind a gate that holds chosen
// lines until the test has done its harm, so nothing depends on timing.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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
    const std::string stty = "stty -g > " + (dir_.path() / "stty").string();
    // The shell that records the exit code outlives a Ctrl+C typed for a
    // child (the program hands the key's default back to its children).
    WriteFile(script, "ulimit -c 0\ntrap '' INT\n" + stty + "-before\ncd " + ShellQuote(work_.string()) + "\n" + "sh -c 'echo $$ > " +
                          (dir_.path() / "pid").string() + "; exec env TERM=xterm-256color TMPDIR=" + tmp_.string() +
                          " XDG_STATE_HOME=" + (dir_.path() / "state").string() + " PATH=" + bin_.string() +
                          (onlyBin_ ? std::string(" ") : std::string(":$PATH ")) + (comspec_.empty() ? std::string() : "COMSPEC=" + comspec_ + " ") + kZepra +
                          " " + arguments + " 2>" + (dir_.path() / "err").string() + "'\n" + "code=$?\n" + stty + "-after\necho $code > " +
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

  // The file standard error says a change was kept in; empty when none.
  fs::path KeptFile() const {
    const std::string err = Stderr();
    const std::size_t at = err.find("kept in ");
    if (at == std::string::npos) return {};
    const std::size_t end = err.find('\n', at);
    return err.substr(at + 8, end == std::string::npos ? std::string::npos : end - at - 8);
  }

  TempDir dir_;
  fs::path work_, stage_, tmp_, bin_;
  std::string comspec_;
  bool onlyBin_ = false;  // PATH holds the test's bin alone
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

// The terminal closed while an edit waits in a nested level (before Back or
// Q): the shutdown writes it back as Q would.
TEST_F(KeptEditsE2eTest, TheTerminalClosedWhileAChangeWaitsWritesItBack) {
  MakeNested();
  auto session = Start("a.lzh /Eedit15");
  ASSERT_TRUE(Reach(*session, "Enter", "A.LZH/INNER.LZH")) << session->Show().Dump();
  ASSERT_TRUE(EditFirst(*session, "13")) << session->Show().Dump();
  session->KillPane();
  ASSERT_TRUE(WaitGone());
  EXPECT_EQ(Member(work_ / "a.lzh", "a.txt", "inner.lzh"), "alpha\nedited\n") << Stderr();
  EXPECT_EQ(Member(work_ / "a.lzh", "b.txt", "inner.lzh"), "beta\n");
  EXPECT_TRUE(fs::is_empty(tmp_)) << "left behind in " << tmp_;
}

// SIGTERM while an edit waits, and the parent refuses it: the changed level
// is kept in the recovery directory, which standard error names.
TEST_F(KeptEditsE2eTest, AWaitingChangeThatCannotBeWrittenIsKeptAndNamed) {
  MakeNested();
  Script("cmd15", "case \"$2\" in\n  'LHA m '*'$ZEPRA$'*) ;;\n  'LHA m '*) echo 'LHA: cannot write the archive' >&2; exit 2 ;;\n"
                  "esac\nexec " + std::string(kZepracmd) + " \"$@\"\n");
  comspec_ = (bin_ / "cmd15").string();
  const std::string before = ReadFile(work_ / "a.lzh");
  auto session = Start("a.lzh /Eedit15");
  ASSERT_TRUE(Reach(*session, "Enter", "A.LZH/INNER.LZH")) << session->Show().Dump();
  ASSERT_TRUE(EditFirst(*session, "13")) << session->Show().Dump();
  std::system(("kill -TERM " + FirstLine(dir_.path() / "pid")).c_str());
  ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
  EXPECT_EQ(FirstLine(dir_.path() / "exit"), "1");
  EXPECT_EQ(ReadFile(work_ / "a.lzh"), before);
  const fs::path kept = KeptFile();
  ASSERT_FALSE(kept.empty()) << Stderr();
  EXPECT_EQ(kept.parent_path().parent_path(), dir_.path() / "state" / "zepra") << Stderr();
  EXPECT_NE(Stderr().find("cannot write the archive"), std::string::npos) << Stderr();
  EXPECT_EQ(Member(kept, "a.txt"), "alpha\nedited\n");
  EXPECT_TRUE(fs::is_empty(tmp_)) << "left behind in " << tmp_;
}

// A move-back that fails at level 0: a box says so with the archiver's
// line and where the edited file was kept; the archive is as it was.
TEST_F(KeptEditsE2eTest, AFailedMoveBackShowsABoxAndKeepsTheEditedFile) {
  Stage("printf 'alpha\\n' > a.txt && jlha a a.lzh a.txt && cp a.lzh " + ShellQuote(work_.string()));
  Script("cmd15", "case \"$2\" in\n  'LHA m '*) echo 'LHA: the archive is read-only' >&2; exit 2 ;;\nesac\nexec " +
                      std::string(kZepracmd) + " \"$@\"\n");
  comspec_ = (bin_ / "cmd15").string();
  const std::string before = ReadFile(work_ / "a.lzh");
  auto session = Start("a.lzh /Eedit15");
  session->Send("e");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(13).find("Y:") != std::string::npos; }));
  session->Send("y");
  const std::string failed = "\u7de8\u96c6\u3057\u305f\u30d5\u30a1\u30a4\u30eb\u3092\u66f8\u5eab\u306b";  // 編集したファイルを書庫に
  ASSERT_TRUE(session->WaitFor([&](const Screen& s) {
    return Shows(s, failed) && Shows(s, "the archive is read-only") && Shows(s, "\u4fdd\u5b58\u5148:");  // 保存先:
  })) << session->Show().Dump();
  session->Send("Enter");
  ASSERT_TRUE(SendUntilEnded(*session, "q"));
  EXPECT_EQ(ReadFile(work_ / "a.lzh"), before);
  const fs::path kept = KeptFile();
  ASSERT_FALSE(kept.empty()) << Stderr();
  EXPECT_EQ(kept.filename(), "a.txt");
  EXPECT_EQ(ReadFile(kept), "alpha\nedited\n");
}

// A member that cannot be extracted (its data damaged) is not edited: the
// box says so, the editor never runs, the archive stays as it was.
TEST_F(KeptEditsE2eTest, ADamagedMemberIsNotEdited) {
  Stage("python3 -c \"print('x' * 5000)\" > big.txt && jlha a a.lzh big.txt && cp a.lzh " + ShellQuote(work_.string()));
  std::string bytes = ReadFile(work_ / "a.lzh");
  bytes[bytes.size() - 10] = static_cast<char>(bytes[bytes.size() - 10] ^ 0xFF);
  WriteFile(work_ / "a.lzh", bytes);
  Script("edit15", "echo ran > " + ShellQuote((dir_.path() / "editor-ran").string()) + "\n");
  auto session = Start("a.lzh /Eedit15");
  session->Send("e");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(13).find("Y:") != std::string::npos; }));
  session->Send("y");
  const std::string refused = "\u7de8\u96c6\u3059\u308b\u30d5\u30a1\u30a4\u30eb\u3092\u53d6\u308a\u51fa\u305b";  // 編集するファイルを取り出せ
  ASSERT_TRUE(session->WaitFor([&](const Screen& s) { return Shows(s, refused); })) << session->Show().Dump();
  session->Send("Enter");
  ASSERT_TRUE(SendUntilEnded(*session, "q"));
  EXPECT_FALSE(fs::exists(dir_.path() / "editor-ran"));
  EXPECT_EQ(ReadFile(work_ / "a.lzh"), bytes);
}

// The automatic delete of an emptied nested archive fails (the parent
// cannot be written): a box names the cause, and the parent is as it was.
TEST_F(KeptEditsE2eTest, AFailedAutomaticDeleteIsTold) {
  Stage("printf 'x\\n' > x.txt && jlha a one.lzh x.txt && printf 'readme\\n' > readme.txt && "
        "jlha a a.lzh one.lzh readme.txt && cp a.lzh " + ShellQuote(work_.string()));
  Script("cmd15", "case \"$2\" in\n  'LHA d -n2'*) echo 'LHA: cannot write the parent' >&2; exit 2 ;;\nesac\nexec " +
                      std::string(kZepracmd) + " \"$@\"\n");
  comspec_ = (bin_ / "cmd15").string();
  const std::string before = ReadFile(work_ / "a.lzh");
  auto session = Start("a.lzh");
  ASSERT_TRUE(Reach(*session, "Enter", "A.LZH/ONE.LZH")) << session->Show().Dump();
  session->Send("d");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(13).find("Y:") != std::string::npos; }));
  session->Send("y");
  // The failed line and the archiver's words.
  ASSERT_TRUE(session->WaitFor([&](const Screen& s) {
    return Shows(s, "LHA d -n2") && Shows(s, "cannot write the parent");
  })) << session->Show().Dump();
  session->Send("Enter");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(4, 5, 12) == "ONE     .LZH"; }))
      << session->Show().Dump();
  ASSERT_TRUE(SendUntilEnded(*session, "q"));
  EXPECT_EQ(ReadFile(work_ / "a.lzh"), before);
}

// No extractor for ARC on PATH: View says that the member could not be
// extracted, and why, instead of "file not found".
TEST_F(KeptEditsE2eTest, AMissingExtractorIsNamed) {
  if (!HaveTool("arc")) GTEST_SKIP() << "arc is not installed";
  Stage("printf 'alpha\\n' > a.txt && arc a a.arc a.txt && cp a.arc " + ShellQuote(work_.string()));
  onlyBin_ = true;
  auto session = Start("a.arc");
  session->Send("v");
  const std::string told = "\u53d6\u308a\u51fa\u305b\u307e\u305b\u3093";  // 取り出せません
  ASSERT_TRUE(session->WaitFor([&](const Screen& s) { return Shows(s, told) && Shows(s, "nomarch"); }))
      << session->Show().Dump();
  session->Send("Enter");
  ASSERT_TRUE(SendUntilEnded(*session, "q"));
  EXPECT_EQ(FirstLine(dir_.path() / "exit"), "0");
}

// A fault (SIGSEGV, SIGABRT) or a stray signal (SIGPIPE, SIGUSR1) ends the
// program with the terminal's modes as they were; the stray ones go through
// the shutdown (no work directory left), and what a fault leaves is removed
// by the next start.
TEST_F(KeptEditsE2eTest, EverySignalThatEndsTheProgramRestoresTheTerminal) {
  Stage("printf 'alpha\\n' > a.txt && jlha a a.lzh a.txt && cp a.lzh " + ShellQuote(work_.string()));
  const struct {
    int sig;
    bool fault;
  } cases[] = {{SIGSEGV, true}, {SIGABRT, true}, {SIGPIPE, false}, {SIGUSR1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(sigabbrev_np(c.sig));
    for (const char* f : {"exit", "pid", "stty-before", "stty-after"}) fs::remove(dir_.path() / f);
    {
      auto session = Start("a.lzh");
      ::kill(std::stoi(FirstLine(dir_.path() / "pid")), c.sig);
      ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
      // A fault ends by its signal (a sanitizer build reports it and
      // exits with 1 instead).
      const std::string code = FirstLine(dir_.path() / "exit");
      if (c.fault) {
        EXPECT_NE(code, "0");
      } else {
        EXPECT_EQ(code, "1");
      }
      EXPECT_FALSE(ReadFile(dir_.path() / "stty-before").empty());
      EXPECT_EQ(ReadFile(dir_.path() / "stty-after"), ReadFile(dir_.path() / "stty-before"));
    }
    if (!c.fault) {
      EXPECT_TRUE(fs::is_empty(tmp_)) << "left behind in " << tmp_;
      continue;
    }
    // The fault left its work directory; the next start removes it, and
    // leaves nothing itself.
    EXPECT_FALSE(fs::is_empty(tmp_));
    fs::remove(dir_.path() / "exit");
    auto session = Start("a.lzh");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp_), fs::directory_iterator()), 1);
    ASSERT_TRUE(SendUntilEnded(*session, "q"));
    EXPECT_TRUE(fs::is_empty(tmp_)) << "left behind in " << tmp_;
  }
}

// SIGTERM while the editor is open, after it saved: the saved text is
// moved back before the program ends.
TEST_F(KeptEditsE2eTest, SigtermWhileTheEditorIsOpenKeepsWhatItSaved) {
  Stage("printf 'alpha\\n' > a.txt && jlha a a.lzh a.txt && cp a.lzh " + ShellQuote(work_.string()));
  Script("slow15", "for f; do printf 'edited\\n' >> \"$f\"; done\necho held > " +
                       ShellQuote((dir_.path() / "held").string()) + "\nwhile :; do sleep 0.05; done\n");
  auto session = Start("a.lzh /Eslow15");
  session->Send("e");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(13).find("Y:") != std::string::npos; }));
  session->Send("y");
  ASSERT_TRUE(WaitHeld()) << session->Show().Dump();
  ::kill(std::stoi(FirstLine(dir_.path() / "pid")), SIGTERM);
  ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
  EXPECT_EQ(FirstLine(dir_.path() / "exit"), "1");
  EXPECT_EQ(Member(work_ / "a.lzh", "a.txt"), "alpha\nedited\n") << Stderr();
  EXPECT_TRUE(fs::is_empty(tmp_)) << "left behind in " << tmp_;
}

// Ctrl+C in the editor of a batch (an Edit of many ARC members runs the
// editor once a line): that line is moved back, the lines left are not run.
TEST_F(KeptEditsE2eTest, CtrlCInTheEditorStopsTheBatch) {
  if (!HaveTool("arc")) GTEST_SKIP() << "arc is not installed";
  std::string names;
  for (int i = 0; i < 29; ++i) names += " m" + std::to_string(i) + ".txt";
  Stage("for f in" + names + "; do printf 'x\\n' > $f; done && arc a a.arc" + names + " && cp a.arc " +
        ShellQuote(work_.string()));
  const std::string runs = ShellQuote((dir_.path() / "runs").string());
  Script("slow15", "echo run >> " + runs + "\necho held > " + ShellQuote((dir_.path() / "held").string()) +
                       "\nwhile :; do sleep 0.05; done\n");
  auto session = Start("a.arc /Eslow15");
  session->Send("Home");
  session->Send("e");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(13).find("Y:") != std::string::npos; }));
  session->Send("y");
  ASSERT_TRUE(WaitHeld()) << session->Show().Dump();
  session->Send("C-c");
  // Back on the list, which shows every member still.
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(4, 5, 12) == "M0      .TXT"; }))
      << session->Show().Dump();
  ASSERT_TRUE(SendUntilEnded(*session, "q")) << session->Show().Dump() << ReadFile(dir_.path() / "runs");
  EXPECT_EQ(FirstLine(dir_.path() / "exit"), "0");
  EXPECT_EQ(ReadFile(dir_.path() / "runs"), "run\n");
}

// A full work drive (a 1 MB tmpfs as TMPDIR) while an edit of a nested
// archive's member is moved back: a box says so and where the edited file
// was kept, and the kept file holds everything the editor saved.
TEST_F(KeptEditsE2eTest, AFullWorkDriveKeepsTheEditedFile) {
  const std::string mount = "mount -t tmpfs -o size=1m tmpfs " + ShellQuote(tmp_.string()) + " 2>/dev/null";
  if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  struct Unmount {
    std::string dir;
    ~Unmount() { std::system(("umount " + ShellQuote(dir) + " 2>/dev/null").c_str()); }
  } unmount{tmp_.string()};
  MakeNested();
  Script("big15", "for f; do head -c 700000 /dev/urandom >> \"$f\"; cp \"$f\" " +
                      ShellQuote((dir_.path() / "saved").string()) + "; done\n");
  auto session = Start("a.lzh /Ebig15");
  ASSERT_TRUE(Reach(*session, "Enter", "A.LZH/INNER.LZH")) << session->Show().Dump();
  session->Send("e");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(13).find("Y:") != std::string::npos; }));
  session->Send("y");
  const std::string failed = "\u66f8\u5eab\u306b\u623b\u305b\u307e\u305b\u3093";  // 書庫に戻せません
  ASSERT_TRUE(session->WaitFor([&](const Screen& s) { return Shows(s, failed) && Shows(s, "\u4fdd\u5b58\u5148:"); }))
      << session->Show().Dump();
  session->Send("Enter");
  ASSERT_TRUE(SendUntilEnded(*session, "q")) << session->Show().Dump();
  const fs::path kept = KeptFile();
  ASSERT_FALSE(kept.empty()) << Stderr();
  EXPECT_EQ(ReadFile(kept), ReadFile(dir_.path() / "saved"));
  EXPECT_EQ(ReadFile(kept).size(), 6u + 700000u);
  EXPECT_EQ(Member(work_ / "a.lzh", "a.txt", "inner.lzh"), "alpha\n");
  EXPECT_TRUE(fs::is_empty(tmp_)) << "left behind in " << tmp_;
}

}  // namespace
}  // namespace zepra::e2e

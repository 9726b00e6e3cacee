// An existing file under a member's name: the stand-ins ask on the
// terminal where the DOS tool asked (LHA e without -m1, PKUNZIP without -o),
// each answer doing what it says; with >nul or without a terminal the file
// is kept and said to be; the lines that replace without asking (-m1, -o)
// do so. zepracmd runs on its own in tmux.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tmux_session.h"

namespace zepra::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kZepracmd = ZEPRA_BIN_DIR "/zepracmd";

class ReplaceE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"tmux", "jlha", "zip"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    if (!fs::exists(kZepracmd)) GTEST_SKIP() << "build/bin is not built";
    ASSERT_FALSE(dir_.path().empty());
    src_ = dir_.path() / "src";
    out_ = dir_.path() / "out";
    fs::create_directories(src_);
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) WriteFile(src_ / name, std::string("new ") + name);
    const std::string make = "cd " + ShellQuote(src_.string()) +
                             " && jlha a ../test.lzh A.TXT B.TXT C.TXT D.TXT >/dev/null 2>&1 &&"
                             " zip -q ../test.zip A.TXT B.TXT C.TXT D.TXT";
    ASSERT_EQ(std::system(make.c_str()), 0);
  }

  // The destination holds the four names with old contents.
  void OldFiles() {
    fs::remove_all(out_);
    fs::create_directories(out_);
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) WriteFile(out_ / name, "old");
  }
  std::string Dos(const fs::path& p) const {
    std::string s = "C:" + p.string();
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  // zepracmd /C line in a terminal; its standard error goes to a file, its
  // exit code to another.
  std::unique_ptr<TmuxSession> Run(const std::string& line) {
    fs::remove(dir_.path() / "exit");
    const fs::path script = dir_.path() / "run.sh";
    WriteFile(script, "cd " + ShellQuote(dir_.path().string()) + "\n" + ShellQuote(kZepracmd) + " /C " +
                          ShellQuote(line) + " 2> " + ShellQuote((dir_.path() / "stderr").string()) + "\necho $? > " +
                          ShellQuote((dir_.path() / "exit").string()) + "\nsleep 60\n");
    const fs::path server = dir_.path() / ("tmux" + std::to_string(runs_++));
    fs::create_directories(server);
    return std::make_unique<TmuxSession>(server, "sh " + ShellQuote(script.string()));
  }
  static bool Asks(const TmuxSession& s, const std::string& name, int times) {
    return s.WaitFor([&](const Screen& screen) {
      int seen = 0;
      for (int row = 1; row <= 25; ++row)
        if (screen.Row(row).find(name + " exists. Overwrite? [y]es, [n]o, [A]ll, [N]one:") != std::string::npos) ++seen;
      return seen >= times;
    });
  }
  void Answer(const TmuxSession& s, const std::string& name, const std::string& answer, int asked) {
    ASSERT_TRUE(Asks(s, name, asked)) << s.Show().Dump();
    s.Send(answer);
    s.Send("Enter");
  }
  std::string Content(const char* name) const { return ReadFile(out_ / name); }
  std::string Exit() const {
    EXPECT_TRUE(WaitForFile(dir_.path() / "exit"));
    std::string code = ReadFile(dir_.path() / "exit");
    while (!code.empty() && code.back() == '\n') code.pop_back();
    return code;
  }

  TempDir dir_;
  fs::path src_, out_;
  int runs_ = 0;
};

// y replaces, n keeps, A replaces the rest without asking again.
TEST_F(ReplaceE2eTest, YesNoAndAllAnsweredOnTheTerminal) {
  OldFiles();
  auto s = Run("LHA e -m0x1 " + Dos(dir_.path() / "test.lzh") + " " + Dos(out_) + "\\ *.*");
  Answer(*s, "A.TXT", "y", 1);
  Answer(*s, "B.TXT", "n", 1);
  Answer(*s, "C.TXT", "A", 1);
  EXPECT_EQ(Exit(), "0") << s->Show().Dump();
  EXPECT_EQ(Content("A.TXT"), "new A.TXT");
  EXPECT_EQ(Content("B.TXT"), "old");
  EXPECT_EQ(Content("C.TXT"), "new C.TXT");
  EXPECT_EQ(Content("D.TXT"), "new D.TXT");
  EXPECT_EQ(s->Show().Dump().find("D.TXT exists"), std::string::npos);  // All asked no more
}

// N keeps this file and every later one; PKUNZIP -d asks the same way.
TEST_F(ReplaceE2eTest, NoneKeepsEveryFileAndPkunzipAsksToo) {
  OldFiles();
  auto s = Run("LHA e -m0x1 " + Dos(dir_.path() / "test.lzh") + " " + Dos(out_) + "\\ *.*");
  Answer(*s, "A.TXT", "N", 1);
  EXPECT_EQ(Exit(), "0") << s->Show().Dump();
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) EXPECT_EQ(Content(name), "old") << name;

  OldFiles();
  s = Run("PKUNZIP -d " + Dos(dir_.path() / "test.zip") + " " + Dos(out_) + "\\ B.TXT");
  Answer(*s, "B.TXT", "y", 1);
  EXPECT_EQ(Exit(), "0") << s->Show().Dump();
  EXPECT_EQ(Content("B.TXT"), "new B.TXT");
  EXPECT_EQ(Content("A.TXT"), "old");
}

// >nul: nobody sees a question, so none is asked; the files are kept and
// the message names them. Without a terminal the same.
TEST_F(ReplaceE2eTest, UnderNulAndWithoutATerminalTheFileIsKept) {
  OldFiles();
  auto s = Run("LHA e -m0x1 " + Dos(dir_.path() / "test.lzh") + " " + Dos(out_) + "\\ A.TXT>nul");
  EXPECT_EQ(Exit(), "0") << s->Show().Dump();
  EXPECT_EQ(Content("A.TXT"), "old");
  EXPECT_NE(ReadFile(dir_.path() / "stderr").find("A.TXT: exists; kept"), std::string::npos);

  const std::string line = ShellQuote(kZepracmd) + " /C " +
                           ShellQuote("PKUNZIP -d " + Dos(dir_.path() / "test.zip") + " " + Dos(out_) + "\\ C.TXT") +
                           " </dev/null >/dev/null 2>" + ShellQuote((dir_.path() / "stderr2").string());
  EXPECT_EQ(std::system(line.c_str()), 0);
  EXPECT_EQ(Content("C.TXT"), "old");
  EXPECT_NE(ReadFile(dir_.path() / "stderr2").find("C.TXT: exists; kept"), std::string::npos);
}

// The quiet lines replace without a question, as before.
TEST_F(ReplaceE2eTest, TheLinesThatNeverAskedReplace) {
  OldFiles();
  auto s = Run("LHA e -x0n2m1p " + Dos(dir_.path() / "test.lzh") + " " + Dos(out_) + "\\ A.TXT");
  EXPECT_EQ(Exit(), "0") << s->Show().Dump();
  EXPECT_EQ(Content("A.TXT"), "new A.TXT");
  s = Run("PKUNZIP -o " + Dos(dir_.path() / "test.zip") + " " + Dos(out_) + "\\ B.TXT");
  EXPECT_EQ(Exit(), "0") << s->Show().Dump();
  EXPECT_EQ(Content("B.TXT"), "new B.TXT");
}

}  // namespace
}  // namespace zepra::e2e

// Failures that once passed in silence, with the real program in tmux: a
// member whose data is damaged, viewed; a program with no command
// processor beside it. Each says why in a box, and leaves nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tmux_session.h"

namespace zepra::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kZepra = ZEPRA_BIN_DIR "/zepra";
constexpr const char* kZepracmd = ZEPRA_BIN_DIR "/zepracmd";

class FailuresE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"tmux", "jlha"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    if (!fs::exists(kZepra) || !fs::exists(kZepracmd)) GTEST_SKIP() << "build/bin is not built";
    ASSERT_FALSE(dir_.path().empty());
    work_ = dir_.path() / "work";
    tmp_ = dir_.path() / "tmp";
    for (const fs::path& d : {work_, tmp_}) fs::create_directories(d);
  }

  // zepra on the archive; comspec empty: none in the environment.
  std::unique_ptr<TmuxSession> Launch(const std::string& zepra, const std::string& comspec, const std::string& archive) {
    const fs::path script = dir_.path() / "run.sh";
    WriteFile(script, "cd " + ShellQuote(work_.string()) + "\nunset COMSPEC\nenv TERM=xterm-256color TMPDIR=" +
                          ShellQuote(tmp_.string()) + " XDG_STATE_HOME=" + ShellQuote((dir_.path() / "state").string()) +
                          (comspec.empty() ? "" : " COMSPEC=" + ShellQuote(comspec)) + " " + ShellQuote(zepra) + " " +
                          archive + "\necho $? > " + ShellQuote((dir_.path() / "exit").string()) + "\nsleep 60\n");
    return std::make_unique<TmuxSession>(dir_.path(), "sh " + ShellQuote(script.string()));
  }
  // The text column of the error box (37 cells from column 23), its rows
  // joined: a long line goes on over several.
  static std::string BoxText(const Screen& s) {
    std::string text;
    for (int row = 1; row <= 25; ++row) {
      std::string line = s.Text(23, row, 37);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text += line;
    }
    return text;
  }
  static bool Shows(const Screen& s, const std::string& text) {
    for (int row = 1; row <= 25; ++row)
      if (s.Row(row).find(text) != std::string::npos) return true;
    return false;
  }
  // An LZH archive of one compressed text whose data is then damaged.
  void DamagedArchive() {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of a text that packs well\n";
    WriteFile(work_ / "TEXT.TXT", text);
    ASSERT_EQ(std::system(("cd " + ShellQuote(work_.string()) + " && jlha a test.lzh TEXT.TXT >/dev/null 2>&1").c_str()), 0);
    fs::remove(work_ / "TEXT.TXT");
    std::string bytes = ReadFile(work_ / "test.lzh");
    ASSERT_GT(bytes.size(), 200u);
    // Past the header (at most about 60 bytes here), well inside the data.
    for (std::size_t i = 100; i < 140; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    WriteFile(work_ / "test.lzh", bytes);
  }
  bool AnyFileNamed(const std::string& name) const {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path(), ec))
      if (e.path().filename() == name) return true;
    return false;
  }

  TempDir dir_;
  fs::path work_, tmp_;
};

TEST_F(FailuresE2eTest, ADamagedMemberViewedSaysWhyAndLeavesNoCopy) {
  DamagedArchive();
  auto session = Launch(kZepra, kZepracmd, "test.lzh");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(4, 5, 8) == "TEXT    "; })) << session->Show().Dump();
  session->Send("v");
  // ファイルを取り出せません. and the archiver's reason.
  ASSERT_TRUE(session->WaitFor([](const Screen& s) {
    return Shows(s, "\u30D5\u30A1\u30A4\u30EB\u3092\u53D6\u308A\u51FA\u305B\u307E\u305B\u3093.") && Shows(s, "TEXT.TXT");
  })) << session->Show().Dump();
  EXPECT_FALSE(AnyFileNamed("TEXT.TXT"));
  session->Send("Space");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(4, 5, 8) == "TEXT    " && !Shows(s, "TEXT.TXT"); }))
      << session->Show().Dump();
  session->Send("q");
  EXPECT_TRUE(WaitForFile(dir_.path() / "exit"));
  EXPECT_FALSE(AnyFileNamed("TEXT.TXT"));
}

TEST_F(FailuresE2eTest, NoCommandProcessorBesideZepraIsNamedWithWhereItWasLookedFor) {
  const fs::path lonely = dir_.path() / "lonely";
  fs::create_directories(lonely);
  fs::copy_file(kZepra, lonely / "zepra");
  fs::permissions(lonely / "zepra", fs::perms::owner_all);
  WriteFile(work_ / "A.TXT", "a\n");
  ASSERT_EQ(std::system(("cd " + ShellQuote(work_.string()) + " && jlha a test.lzh A.TXT >/dev/null 2>&1").c_str()), 0);
  auto session = Launch((lonely / "zepra").string(), "", "test.lzh");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(4, 5, 8) == "A       "; })) << session->Show().Dump();
  session->Send("v");
  // ｺﾏﾝﾄﾞ･ﾌﾟﾛｾｯｻを起動できません: the path, and "(zepra と同じﾃﾞｨﾚｸﾄﾘ､ COMSPEC は未設定)".
  ASSERT_TRUE(session->WaitFor([](const Screen& s) {
    return Shows(s, "\uFF7A\uFF8F\uFF9D\uFF84\uFF9E\uFF65\uFF8C\uFF9F\uFF9B\uFF7E\uFF6F\uFF7B") &&
           BoxText(s).find("lonely/zepracmd") != std::string::npos && Shows(s, "COMSPEC");
  })) << session->Show().Dump();
  session->Send("Space");
  session->Send("q");
  EXPECT_TRUE(WaitForFile(dir_.path() / "exit"));
}

}  // namespace
}  // namespace zepra::e2e

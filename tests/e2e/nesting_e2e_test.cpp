// Nested archives in the real program in tmux (80x25): an LZH inside a ZIP
// inside an ARC, made by jlha, zip and arc; entering and leaving the levels
// with the chain on row 2, quitting from the deepest one, and SIGTERM there,
// never leaving a work directory behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tmux_session.h"

namespace zepra::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kZepra = ZEPRA_BIN_DIR "/zepra";
constexpr const char* kCatalog = ZEPRA_BIN_DIR "/zepra-catalog";

void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  return text;
}

class NestingE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"tmux", "jlha", "zip", "arc", "nomarch", "unzip", "lhasa"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    if (!fs::exists(kZepra)) GTEST_SKIP() << "build/bin/zepra is not built";
    ASSERT_FALSE(dir_.path().empty());
    work_ = dir_.path() / "work";
    stage_ = dir_.path() / "stage";
    tmp_ = dir_.path() / "tmp";
    for (const fs::path& d : {work_, stage_, tmp_}) fs::create_directories(d);
  }

  void Stage(const std::string& command) {
    ASSERT_EQ(std::system(("cd " + ShellQuote(stage_.string()) + " && (" + command + ") >/dev/null 2>&1").c_str()), 0)
        << command;
  }

  // work/outer.arc: MID.ZIP (sub/inner.lzh, note.txt) and README.TXT;
  // inner.lzh: a.txt and b.txt.
  void MakeChain() {
    WriteFile(stage_ / "a.txt", "alpha\n");
    WriteFile(stage_ / "b.txt", "beta\n");
    WriteFile(stage_ / "note.txt", "zipnote\n");
    WriteFile(stage_ / "readme.txt", "readme\n");
    Stage("jlha a inner.lzh a.txt b.txt && mkdir -p sub && mv inner.lzh sub/ && zip -q mid.zip sub/inner.lzh note.txt && "
          "arc a outer.arc mid.zip readme.txt && cp outer.arc " + ShellQuote(work_.string()));
  }

  // Runs the program on the archive with more arguments; the shell records
  // its pid and exit code.
  std::unique_ptr<TmuxSession> Start(const std::string& arguments) {
    const fs::path script = dir_.path() / "run.sh";
    WriteFile(script, "cd " + ShellQuote(work_.string()) + "\n" + "sh -c 'echo $$ > " +
                          (dir_.path() / "pid").string() + "; exec env TERM=xterm-256color TMPDIR=" + tmp_.string() +
                          " PATH=" + (dir_.path() / "bin").string() + ":$PATH " + kZepra + " " +
                          arguments + "'\n" + "echo $? > " + (dir_.path() / "exit").string() + "\n");
    auto session = std::make_unique<TmuxSession>(dir_.path(), "sh " + ShellQuote(script.string()));
    EXPECT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(43, 3, 1) != " "; })) << session->Show().Dump();
    return session;
  }

  // Sends the key until the chain on row 2 reads so (a key sent while the
  // program is busy may be dropped, and Enter or Back sent twice would go a
  // level too far, so each is sent once and waited for).
  static bool Reach(const TmuxSession& session, const std::string& key, const std::string& chain) {
    session.Send(key);
    return session.WaitFor([&](const Screen& s) { return s.Text(17, 2, 40).rfind(chain + " ", 0) == 0; });
  }

  bool SendUntilEnded(const TmuxSession& session, const std::string& key) {
    for (int attempt = 0; attempt < 15; ++attempt) {
      session.Send(key);
      if (WaitForFile(dir_.path() / "exit", std::chrono::seconds(1))) return true;
    }
    return false;
  }

  void ExpectEndedCleanly(const std::string& code) {
    ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
    EXPECT_EQ(FirstLine(dir_.path() / "exit"), code);
    EXPECT_TRUE(fs::is_empty(tmp_)) << "left behind in " << tmp_;
  }

  // The listing of an archive as zepra-catalog prints it, without the
  // header offsets (a changed member before another moves it).
  static std::string Listing(const fs::path& archive) {
    std::istringstream in(Capture(std::string(kCatalog) + " " + ShellQuote(archive.string())));
    std::string out;
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream f(line);
      for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
      if (fields.size() > 7) fields.erase(fields.begin() + 7);
      for (const std::string& field : fields) out += field + "\t";
      out += "\n";
    }
    return out;
  }

  // The levels of work/outer.arc unpacked into a folder: mid.zip,
  // readme.txt, note.txt, inner.lzh, a.txt, b.txt.
  fs::path Unpack(const std::string& name) {
    const fs::path d = dir_.path() / name;
    fs::create_directories(d);
    const std::string q = ShellQuote(d.string());
    EXPECT_EQ(std::system(("cd " + q + " && nomarch " + ShellQuote((work_ / "outer.arc").string()) +
                           " >/dev/null 2>&1 && unzip -q mid.zip && mv sub/inner.lzh . && lhasa xq inner.lzh")
                              .c_str()),
              0);
    return d;
  }

  TempDir dir_;
  fs::path work_, stage_, tmp_;
};

TEST_F(NestingE2eTest, ThreeLevelsInAndOutWithTheChainOnRowTwoChangeNothing) {
  MakeChain();
  const std::string before = ReadBytes(work_ / "outer.arc");
  auto session = Start("outer.arc");
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP")) << session->Show().Dump();
  EXPECT_EQ(session->Show().Text(4, 5, 12), "INNER   .LZH");
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP/INNER.LZH")) << session->Show().Dump();
  Screen s = session->Show();
  EXPECT_EQ(s.Text(4, 5, 12), "A       .TXT");
  EXPECT_EQ(s.Text(4, 6, 12), "B       .TXT");
  EXPECT_NE(s.Row(2).find(": LHA "), std::string::npos) << s.Row(2);
  ASSERT_TRUE(Reach(*session, "BSpace", "OUTER.ARC/MID.ZIP")) << session->Show().Dump();
  // Back puts the cursor where it was: on INNER.LZH, entered once more.
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP/INNER.LZH")) << session->Show().Dump();
  ASSERT_TRUE(SendUntilEnded(*session, "q"));
  ExpectEndedCleanly("0");
  EXPECT_EQ(ReadBytes(work_ / "outer.arc"), before);
}

TEST_F(NestingE2eTest, SigtermTwoLevelsDownLeavesNoWorkDirectory) {
  MakeChain();
  const std::string before = ReadBytes(work_ / "outer.arc");
  auto session = Start("outer.arc");
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP")) << session->Show().Dump();
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP/INNER.LZH")) << session->Show().Dump();
  const std::string pid = FirstLine(dir_.path() / "pid");
  ASSERT_FALSE(pid.empty());
  std::system(("kill -TERM " + pid).c_str());
  ExpectEndedCleanly("1");
  EXPECT_EQ(ReadBytes(work_ / "outer.arc"), before);
}

}  // namespace
}  // namespace zepra::e2e

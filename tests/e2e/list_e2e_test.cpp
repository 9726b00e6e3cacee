// The member list of the real program in tmux (80x25): an LZH, a ZIP and an
// ARC archive made at test time, tagging, the grid layout, and quitting
// (also by SIGTERM) without leaving a work directory behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "tmux_session.h"

namespace zepra::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kZepra = ZEPRA_BIN_DIR "/zepra";

void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  return text;
}

class ListE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"tmux", "jlha", "zip", "arc"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    if (!fs::exists(kZepra)) GTEST_SKIP() << "build/bin/zepra is not built";
    ASSERT_FALSE(dir_.path().empty());
    work_ = dir_.path() / "work";
    tmp_ = dir_.path() / "tmp";
    fs::create_directories(work_);
    fs::create_directories(tmp_);
  }

  // Makes an archive with tool in the work folder from the given files.
  void Make(const std::string& command) {
    ASSERT_EQ(std::system(("cd " + ShellQuote(work_.string()) + " && " + command + " >/dev/null 2>&1").c_str()), 0)
        << command;
  }

  // Starts the program on the archive; the shell records its pid and exit code.
  std::unique_ptr<TmuxSession> Start(const std::string& archive) {
    const fs::path script = dir_.path() / "run.sh";
    WriteFile(script, "cd " + ShellQuote(work_.string()) + "\n" +
                          "sh -c 'echo $$ > " + (dir_.path() / "pid").string() + "; exec env TERM=xterm-256color TMPDIR=" +
                          tmp_.string() + " " + kZepra + " " + archive + "'\n" +
                          "echo $? > " + (dir_.path() / "exit").string() + "\n");
    auto session = std::make_unique<TmuxSession>(dir_.path(), "sh " + ShellQuote(script.string()));
    // Up once the page is drawn: title, member count and the first row.
    const bool shown = session->WaitFor([](const Screen& s) {
      return s.Text(30, 1, 11) == "ZEPRA V2.13" && s.Text(19, 3, 1) != " " && s.Text(4, 5, 1) != " ";
    });
    EXPECT_TRUE(shown) << session->Show().Dump();
    return session;
  }

  // The program ended with this code and left nothing in its TMPDIR.
  void ExpectEndedCleanly(const std::string& code) {
    ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
    EXPECT_EQ(ReadFile(dir_.path() / "exit"), code);
    EXPECT_TRUE(fs::is_empty(tmp_)) << "left behind in " << tmp_;
  }

  TempDir dir_;
  fs::path work_, tmp_;
};

TEST_F(ListE2eTest, LzhArchiveHeaderRowsTagsAndQuit) {
  WriteFile(work_ / "readme.txt", "hello\n");
  WriteFile(work_ / "src" / "main.c", "int main() { return 0; }\n");
  Make("jlha a test.lzh readme.txt src/main.c");
  auto session = Start("test.lzh");
  Screen s = session->Show();
  EXPECT_EQ(s.Text(17, 2, 8), "TEST.LZH") << s.Dump();
  EXPECT_EQ(s.Text(64, 2, 3), "LHA");
  EXPECT_EQ(s.Text(17, 3, 3), "  2");
  EXPECT_EQ(s.Text(65, 3, 8), std::string(8 - std::to_string(fs::file_size(work_ / "test.lzh")).size(), ' ') +
                                  std::to_string(fs::file_size(work_ / "test.lzh")));
  EXPECT_EQ(s.Text(4, 5, 12), "README  .TXT");
  EXPECT_EQ(s.Text(19, 5, 8), "       6");
  EXPECT_EQ(s.Text(67, 5, 3), "-lh");
  EXPECT_EQ(s.Text(4, 6, 12), "MAIN    .C  ");
  EXPECT_EQ(s.Text(4, 24, 2), "F1");
  EXPECT_EQ(s.Text(49, 24, 2), "F9");

  session->Send("Space");
  ASSERT_TRUE(session->WaitFor([](const Screen& t) { return t.Text(3, 5, 1) == "*"; })) << session->Show().Dump();
  ASSERT_TRUE(session->WaitFor([](const Screen& t) { return t.Text(41, 3, 3) == "  1"; }));
  session->Send("Tab");
  ASSERT_TRUE(session->WaitFor([](const Screen& t) { return t.Text(3, 6, 1) == "*"; }));
  session->Send("Home");
  ASSERT_TRUE(session->WaitFor([](const Screen& t) { return t.Text(3, 5, 1) == " " && t.Text(3, 6, 1) == " "; }));

  session->Send("Escape");
  ASSERT_TRUE(session->WaitFor([](const Screen& t) { return t.Text(31, 13, 6).find("Y:") == 0; }))
      << session->Show().Dump();
  session->Send("y");
  ExpectEndedCleanly("0");
}

TEST_F(ListE2eTest, ZipArchiveShowsMethodAndCrc) {
  WriteFile(work_ / "notes.txt", std::string(4000, 'a') + "\n");
  WriteFile(work_ / "docs" / "guide.doc", "guide\n");
  Make("zip -q test.zip notes.txt docs/guide.doc");
  // The CRC as unzip reports it.
  const std::string listing = Capture("cd " + ShellQuote(work_.string()) + " && unzip -v test.zip");
  auto session = Start("test.zip");
  Screen s = session->Show();
  EXPECT_EQ(s.Text(64, 2, 5), "PKZIP") << s.Dump();
  EXPECT_EQ(s.Text(4, 5, 12), "NOTES   .TXT");
  EXPECT_EQ(s.Text(19, 5, 8), "    4001");
  EXPECT_EQ(s.Text(61, 5, 9), "Deflate  ");
  std::string crc = s.Text(70, 5, 8);
  for (char& c : crc) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(listing.find(crc), std::string::npos) << crc << " not in\n" << listing;
  EXPECT_EQ(s.Text(4, 6, 12), "GUIDE   .DOC");
  EXPECT_EQ(s.Text(49, 24, 3), "F10");  // no self-extracting key for ZIP
  session->Send("q");
  ExpectEndedCleanly("0");
}

TEST_F(ListE2eTest, ArcArchiveAndBackspaceQuits) {
  WriteFile(work_ / "one.txt", "one\n");
  WriteFile(work_ / "two.txt", "two two\n");
  Make("arc a test.arc one.txt two.txt");
  auto session = Start("test.arc");
  Screen s = session->Show();
  EXPECT_EQ(s.Text(64, 2, 5), "PKARC") << s.Dump();
  EXPECT_EQ(s.Text(17, 3, 3), "  2");
  EXPECT_EQ(s.Text(4, 5, 12), "ONE     .TXT");
  EXPECT_EQ(s.Text(4, 6, 12), "TWO     .TXT");
  EXPECT_EQ(s.Text(19, 6, 8), "       8");
  session->Send("BSpace");
  ExpectEndedCleanly("0");
}

TEST_F(ListE2eTest, GridLayoutForTwentyMembers) {
  std::string files;
  for (int i = 0; i < 25; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.txt", i);
    WriteFile(work_ / name, std::string(static_cast<std::size_t>(i + 1), 'x'));
    files += std::string(" ") + name;
  }
  Make("jlha a many.lzh" + files);
  auto session = Start("many.lzh");
  Screen s = session->Show();
  EXPECT_EQ(s.Text(17, 3, 3), " 25") << s.Dump();
  EXPECT_EQ(s.Text(4, 5, 12), "F00     .TXT");
  EXPECT_EQ(s.Text(4, 22, 12), "F17     .TXT");
  EXPECT_EQ(s.Text(20, 5, 12), "F18     .TXT");
  EXPECT_EQ(s.Text(20, 11, 12), "F24     .TXT");
  EXPECT_EQ(s.Text(4, 23, 12), "F00.TXT     ");  // the details line
  EXPECT_EQ(s.Text(19, 23, 8), "       1");
  session->Send("Right");
  ASSERT_TRUE(session->WaitFor([](const Screen& t) { return t.Text(4, 23, 7) == "F18.TXT"; })) << session->Show().Dump();
  session->Send("Space");
  ASSERT_TRUE(session->WaitFor([](const Screen& t) { return t.Text(19, 5, 1) == "*"; })) << session->Show().Dump();
  EXPECT_TRUE(session->WaitFor([](const Screen& t) { return t.Text(4, 23, 7) == "F19.TXT"; }));
  session->Send("q");
  ExpectEndedCleanly("0");
}

TEST_F(ListE2eTest, BundledSampleWithAShiftJisName) {
  const fs::path sample = fs::path(ZEPRA_SOURCE_DIR) / "sample" / "SAMPLE.LZH";
  if (!fs::exists(sample)) GTEST_SKIP() << "no bundled sample archive";
  fs::copy_file(sample, work_ / "SAMPLE.LZH");
  auto session = Start("SAMPLE.LZH");
  Screen s = session->Show();
  EXPECT_EQ(s.Text(17, 3, 3), "  3") << s.Dump();
  EXPECT_EQ(s.Text(4, 5, 12), "README  .TXT");
  EXPECT_EQ(s.Text(4, 6, 12), "GUIDE   .TXT");
  EXPECT_EQ(s.Text(4, 7, 12), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E  .TXT");  // 日本語, shown as wide glyphs
  EXPECT_EQ(s.Text(19, 7, 8), "      59");
  session->Send("End");  // matches nothing
  session->Send("Q");
  ExpectEndedCleanly("0");
}

TEST_F(ListE2eTest, SigtermLeavesNoWorkDirectory) {
  WriteFile(work_ / "a.txt", "a\n");
  Make("jlha a test.lzh a.txt");
  auto session = Start("test.lzh");
  ASSERT_FALSE(fs::is_empty(tmp_));  // the private work drive exists while it runs
  const std::string pid = ReadFile(dir_.path() / "pid");
  ASSERT_FALSE(pid.empty());
  std::system(("kill -TERM " + pid).c_str());
  ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
  EXPECT_NE(ReadFile(dir_.path() / "exit"), "0");
  EXPECT_TRUE(fs::is_empty(tmp_)) << "left behind in " << tmp_;
}

}  // namespace
}  // namespace zepra::e2e

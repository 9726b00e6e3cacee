// The member list of the real program in tmux (80x25): an LZH, a ZIP and an
// ARC archive made at test time, tagging, the grid layout, and quitting
// (also by SIGTERM) without leaving a work directory behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tmux_session.h"

namespace zepra::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kZepra = ZEPRA_BIN_DIR "/zepra";

// The first line of a file.
std::string ReadFirstLine(const fs::path& file) {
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

  // Runs the program on the archive; the shell records its pid and exit code.
  std::unique_ptr<TmuxSession> Launch(const std::string& archive, int columns = 80, int rows = 25) {
    const fs::path script = dir_.path() / "run.sh";
    WriteFile(script, "cd " + ShellQuote(work_.string()) + "\n" +
                          "sh -c 'echo $$ > " + (dir_.path() / "pid").string() + "; exec env TERM=xterm-256color TMPDIR=" +
                          tmp_.string() + " " + kZepra + " " + archive + "'\n" +
                          "echo $? > " + (dir_.path() / "exit").string() + "\n");
    return std::make_unique<TmuxSession>(dir_.path(), "sh " + ShellQuote(script.string()), columns, rows);
  }

  // Launches and waits for the first pass: the tagged count is drawn after
  // the page and the bar, so everything before it is on the screen.
  std::unique_ptr<TmuxSession> Start(const std::string& archive) {
    auto session = Launch(archive);
    const bool shown = session->WaitFor([](const Screen& s) {
      return s.Text(30, 1, 11) == "ZEPRA V2.13" && s.Text(43, 3, 1) != " ";
    });
    EXPECT_TRUE(shown) << session->Show().Dump();
    return session;
  }

  // Sends the key until done holds. The list drops keys typed ahead of the
  // one it reads, so a key sent right behind another may be lost: only keys
  // that may safely arrive twice are sent this way.
  static bool SendUntil(const TmuxSession& session, const std::string& key,
                        const std::function<bool(const Screen&)>& done) {
    for (int attempt = 0; attempt < 15; ++attempt) {
      session.Send(key);
      if (session.WaitFor(done, std::chrono::seconds(1))) return true;
    }
    return false;
  }

  // Sends the key until the program has ended.
  bool SendUntilEnded(const TmuxSession& session, const std::string& key) {
    for (int attempt = 0; attempt < 15; ++attempt) {
      session.Send(key);
      if (WaitForFile(dir_.path() / "exit", std::chrono::seconds(1))) return true;
    }
    return false;
  }

  // The screen once done holds (the details line of the grid comes after the
  // tagged count), or the last one seen.
  static Screen ShowWhen(const TmuxSession& session, const std::function<bool(const Screen&)>& done) {
    session.WaitFor(done);
    return session.Show();
  }

  // The program ended with this code and left nothing in its TMPDIR.
  void ExpectEndedCleanly(const std::string& code) {
    ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
    EXPECT_EQ(ReadFirstLine(dir_.path() / "exit"), code);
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
  const std::string size = std::to_string(fs::file_size(work_ / "test.lzh"));
  EXPECT_EQ(s.Text(1, 1, 43), "\u250C\u2500\u2500 \u5727\u7E2E\uFF8C\uFF67\uFF72\uFF99 \uFF92\uFF9D\uFF83\uFF85\uFF9D"
                              "\uFF7D \uFF8C\uFF9F\uFF9B\uFF78\uFF9E\uFF97\uFF91  ZEPRA V2.13 \u2500\u2500")
      << s.Dump();  // ─── 圧縮ﾌｧｲﾙ ﾒﾝﾃﾅﾝｽ ﾌﾟﾛｸﾞﾗﾑ  ZEPRA V2.13 ──
  // 圧縮ﾌｧｲﾙ : TEST.LZH ... ｱｰｶｲﾊﾞ : LHA
  EXPECT_EQ(s.Row(2), "\u2502  \u5727\u7E2E\uFF8C\uFF67\uFF72\uFF99   : TEST.LZH" + std::string(28, ' ') +
                          "\uFF71\uFF70\uFF76\uFF72\uFF8A\uFF9E   : LHA             \u2502");
  // 圧縮ﾌｧｲﾙ数 : 2 ﾌｧｲﾙ  ﾀｸﾞﾌｧｲﾙ数 : 0 ﾌｧｲﾙ  ﾌｧｲﾙｻｲｽﾞ : size ﾊﾞｲﾄ
  EXPECT_EQ(s.Row(3), "\u2502  \u5727\u7E2E\uFF8C\uFF67\uFF72\uFF99\u6570 :   2 \uFF8C\uFF67\uFF72\uFF99    "
                      "\uFF80\uFF78\uFF9E\uFF8C\uFF67\uFF72\uFF99\u6570 :   0 \uFF8C\uFF67\uFF72\uFF99    "
                      "\uFF8C\uFF67\uFF72\uFF99\uFF7B\uFF72\uFF7D\uFF9E :" +
                          std::string(10 - size.size(), ' ') + size + " \uFF8A\uFF9E\uFF72\uFF84  \u2502");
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

TEST_F(ListE2eTest, WiderTerminalCentresTheList) {
  // 100x30: the 80-column layout moves 10 columns right, the key bar sits on
  // row 29 and 24 members fill the detail layout (rows 5 to 28).
  std::string files;
  for (int i = 0; i < 24; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "w%02d.txt", i);
    WriteFile(work_ / name, std::string(static_cast<std::size_t>(i + 1), 'w'));
    files += std::string(" ") + name;
  }
  Make("zip -q wide.zip" + files);
  auto session = Launch("wide.zip", 100, 30);
  const Screen s = ShowWhen(*session, [](const Screen& t) { return t.Text(53, 3, 1) != " "; });  // tagged count
  EXPECT_EQ(s.Text(1, 1, 12), std::string(10, ' ') + "\u250C\u2500") << s.Dump();
  EXPECT_EQ(s.Text(40, 1, 11), "ZEPRA V2.13");
  EXPECT_EQ(s.Text(27, 2, 8), "WIDE.ZIP");
  EXPECT_EQ(s.Text(74, 2, 5), "PKZIP");
  EXPECT_EQ(s.Text(27, 3, 3), " 24");
  EXPECT_EQ(s.Text(14, 5, 12), "W00     .TXT");
  EXPECT_EQ(s.Text(14, 28, 12), "W23     .TXT");
  EXPECT_EQ(s.Text(29, 28, 8), "      24");
  EXPECT_EQ(s.Text(14, 29, 2), "F1");
  EXPECT_EQ(s.Text(59, 29, 3), "F10");
  EXPECT_EQ(s.Text(90, 29, 1), "\u2518");
  session->Send("q");
  ExpectEndedCleanly("0");
}

TEST_F(ListE2eTest, PeekKeySearchAndWidePathWithoutTheKittyProtocol) {
  // Three members named README.TXT in three places; tmux reports no Shift
  // held alone. 120 columns: the frame ends at column 100, the stored name
  // of the current member shows right of it.
  WriteFile(work_ / "README.TXT", "top\n");
  WriteFile(work_ / "doc" / "readme.txt", "doc\n");
  WriteFile(work_ / "src" / "readme.txt", "src\n");
  Make("jlha a three.lzh README.TXT doc/readme.txt src/readme.txt");
  auto session = Launch("three.lzh", 120, 25);
  ASSERT_TRUE(session->WaitFor([](const Screen& t) { return t.Text(102, 5, 10) == "README.TXT"; }))
      << session->Show().Dump();
  EXPECT_EQ(session->Show().Text(24, 6, 12), "README  .TXT");
  EXPECT_EQ(session->Show().Text(24, 7, 12), "README  .TXT");
  ASSERT_TRUE(SendUntil(*session, "Down", [](const Screen& t) { return t.Text(102, 6, 14) == "DOC\\README.TXT"; }))
      << session->Show().Dump();
  EXPECT_EQ(session->Show().Text(101, 5, 20), std::string(20, ' '));  // the row left is blanked
  // p: the path peek on row 2 until the next key.
  session->Send("p");
  ASSERT_TRUE(session->WaitFor([](const Screen& t) { return t.Text(37, 2, 14) == "DOC\\README.TXT"; }))
      << session->Show().Dump();
  EXPECT_EQ(session->Show().Text(24, 2, 7), "\u5727\u7E2E\uFF8A\uFF9F\uFF7D");  // 圧縮ﾊﾟｽ
  session->Send("Escape");
  ASSERT_TRUE(session->WaitFor([](const Screen& t) { return t.Text(37, 2, 9) == "THREE.LZH"; })) << session->Show().Dump();
  // /src finds the member under src; Esc puts the cursor back.
  session->Send("/");
  ASSERT_TRUE(session->WaitFor([](const Screen& t) { return t.Text(34, 2, 3) == " : "; })) << session->Show().Dump();
  for (const char* key : {"s", "r", "c"}) session->Send(key);
  ASSERT_TRUE(session->WaitFor([](const Screen& t) { return t.Text(102, 7, 14) == "SRC\\README.TXT"; }))
      << session->Show().Dump();
  EXPECT_EQ(session->Show().Text(37, 2, 3), "src");
  session->Send("Escape");
  ASSERT_TRUE(session->WaitFor([](const Screen& t) { return t.Text(102, 6, 14) == "DOC\\README.TXT"; }))
      << session->Show().Dump();
  session->Send("q");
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
  Screen s = ShowWhen(*session, [](const Screen& t) { return t.Text(4, 23, 3) == "F00"; });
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

TEST_F(ListE2eTest, SixHundredMembersAllShow) {
  std::string files;
  for (int i = 1; i <= 600; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.txt", i);
    WriteFile(work_ / name, std::to_string(i));
    files += std::string(" ") + name;
  }
  Make("jlha a many.lzh" + files);
  auto session = Start("many.lzh");
  Screen s = ShowWhen(*session, [](const Screen& t) { return t.Text(4, 23, 8) == "F001.TXT"; });
  EXPECT_EQ(s.Text(16, 3, 4), " 600") << s.Dump();
  EXPECT_EQ(s.Text(68, 22, 12), "F090    .TXT");
  // Page by page to the seventh and last one, members 541 to 600.
  for (int page = 1; page <= 6; ++page) {
    char first[16];
    std::snprintf(first, sizeof first, "F%03d", page * 90 + 1);
    session->Send("NPage");
    ASSERT_TRUE(session->WaitFor([&](const Screen& t) { return t.Text(4, 5, 4) == first; })) << session->Show().Dump();
  }
  session->Send("NPage");  // there is no eighth page
  ASSERT_TRUE(SendUntil(*session, ".", [](const Screen& t) { return t.Text(4, 23, 8) == "F600.TXT"; }))
      << session->Show().Dump();
  s = session->Show();
  EXPECT_EQ(s.Text(4, 5, 4), "F541");
  EXPECT_EQ(s.Text(52, 10, 12), "F600    .TXT");
  EXPECT_EQ(s.Text(52, 11, 12), "            ");
  // Every member can be tagged: all 600 are counted.
  session->Send("Home");
  ASSERT_TRUE(session->WaitFor([](const Screen& t) { return t.Text(40, 3, 4) == " 600"; })) << session->Show().Dump();
  session->Send("q");
  ExpectEndedCleanly("0");
}

TEST_F(ListE2eTest, MissingArchiveEndsWithExitCodeOne) {
  auto session = Launch("none.lzh");
  // ファイルが見つかりません. in the error box; any key ends the program.
  const std::string notFound = "\u30D5\u30A1\u30A4\u30EB\u304C\u898B\u3064\u304B\u308A\u307E\u305B\u3093.";
  ASSERT_TRUE(session->WaitFor([&](const Screen& t) { return t.Text(29, 11, 25) == notFound; }))
      << session->Show().Dump();
  session->Send("Enter");
  ExpectEndedCleanly("1");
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
  EXPECT_TRUE(SendUntilEnded(*session, "Q"));
  ExpectEndedCleanly("0");
}

TEST_F(ListE2eTest, SigtermLeavesNoWorkDirectory) {
  WriteFile(work_ / "a.txt", "a\n");
  Make("jlha a test.lzh a.txt");
  auto session = Start("test.lzh");
  ASSERT_FALSE(fs::is_empty(tmp_));  // the private work drive exists while it runs
  const std::string pid = ReadFirstLine(dir_.path() / "pid");
  ASSERT_FALSE(pid.empty());
  std::system(("kill -TERM " + pid).c_str());
  ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
  EXPECT_NE(ReadFirstLine(dir_.path() / "exit"), "0");
  EXPECT_TRUE(fs::is_empty(tmp_)) << "left behind in " << tmp_;
}

TEST_F(ListE2eTest, FifoNamedAsTheArchiveEndsCleanly) {
  // Nothing ever writes to it: the program must not wait for it.
  ASSERT_EQ(std::system(("mkfifo " + ShellQuote((work_ / "pipe.lzh").string())).c_str()), 0);
  auto session = Launch("pipe.lzh");
  const std::string notFound = "\u30D5\u30A1\u30A4\u30EB\u304C\u898B\u3064\u304B\u308A\u307E\u305B\u3093.";
  ASSERT_TRUE(session->WaitFor([&](const Screen& t) { return t.Text(29, 11, 25) == notFound; }))
      << session->Show().Dump();
  session->Send("Enter");
  ExpectEndedCleanly("1");
}

TEST_F(ListE2eTest, ArchiveOf3GbShowsItsSize) {
  WriteFile(work_ / "a.txt", "a\n");
  Make("jlha a big.lzh a.txt");
  // Past the end marker, a hole up to 3,000,000,000 bytes.
  fs::resize_file(work_ / "big.lzh", 3000000000);
  auto session = Start("big.lzh");
  Screen s = session->Show();
  EXPECT_EQ(s.Text(17, 3, 3), "  1") << s.Dump();
  EXPECT_EQ(s.Text(62, 3, 11), ":3000000000") << s.Dump();  // not wrapped to 1294967296
  EXPECT_EQ(s.Text(4, 5, 12), "A       .TXT");
  EXPECT_TRUE(SendUntilEnded(*session, "Q"));
  ExpectEndedCleanly("0");
}

}  // namespace
}  // namespace zepra::e2e

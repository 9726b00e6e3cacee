// End to end: a Shift-JIS text archived with jlha, listed and extracted with
// lhasa, shown by the viewer on a real terminal (tmux, 80x25).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "viewer_fixture.h"

namespace zepra::viewer_test {
namespace {

bool HaveTool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The CP932 text and how its lines read in UTF-8.
const char kLine1[] = "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83" "e\x83L\x83X\x83g\x82\xC5\x82\xB7\x81" "B";
const char kLine1Utf8[] = "日本語のテキストです。";
const char kLine2[] = "\x93\xF1\x8Ds\x96\xDA\x81" "F\x91S\x8Ap\x82\xC6\x94\xBC\x8Ap\xB6\xC0\xB6\xC5";
const char kLine2Utf8[] = "二行目：全角と半角ｶﾀｶﾅ";
const char kKanjiLine[] = "\x8A\xBF\x8E\x9A\x82\xC5\x8FI\x82\xED\x82\xE9\x8Ds";
const char kKanjiLineUtf8[] = "漢字で終わる行";

std::string NumberedJapanese(int n) {  // "第NN行"
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02d", n);
  return std::string("\x91\xE6") + digits + "\x8Ds";
}
std::string NumberedJapaneseUtf8(int n) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02d", n);
  return std::string("第") + digits + "行";
}

using Screen = std::vector<std::string>;

class Tmux {
 public:
  // unique: a name no other run uses at the same time.
  explicit Tmux(const std::string& unique) : socket_("zepra-" + unique) {}
  ~Tmux() { std::system((Base() + " kill-server >/dev/null 2>&1").c_str()); }
  std::string Base() const { return "tmux -u -f /dev/null -L " + socket_; }
  bool Start(const std::string& command) {
    return std::system((Base() + " new-session -d -x 80 -y 25 " + Quoted(command)).c_str()) == 0;
  }
  Screen Capture() const { return Lines(Output(Base() + " capture-pane -p -t 0 2>/dev/null")); }
  void Keys(const std::string& keys) const { std::system((Base() + " send-keys -t 0 " + keys).c_str()); }
  bool Running() const { return std::system((Base() + " has-session >/dev/null 2>&1").c_str()) == 0; }
  // Waits until the pane shows what done asks for; the terminal gets a
  // screen in pieces, so tests wait for all they check, never for a time.
  template <typename Done>
  bool WaitUntil(Done done, Screen& screen) const {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      screen = Capture();
      if (done(screen)) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  bool WaitForExit() const {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (Running()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  static constexpr std::chrono::seconds kPatience{20};
  std::string socket_;
};

std::string Dump(const Screen& screen) {
  std::string text;
  for (const std::string& line : screen) text += line + "\n";
  return text;
}
bool StartsWith(const Screen& screen, std::size_t row, const std::string& text) {
  return screen.size() > row && screen[row].compare(0, text.size(), text) == 0;
}
bool Shows(const Screen& screen, std::size_t row, const std::string& text) {
  return screen.size() > row && screen[row].find(text) != std::string::npos;
}

TEST(ViewerTmux, ShowsAShiftJisMemberOfARealLzhArchive) {
  for (const char* tool : {"tmux", "jlha", "lhasa"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";

  TempDir dir;
  std::string text = std::string(kLine1) + "\r\n" + kLine2 + "\r\n" + std::string(79, 'x') + kKanjiLine + "\r\n";
  for (int i = 1; i <= 60; ++i) text += NumberedJapanese(i) + "\r\n";
  dir.Write("README.TXT", text);

  // Archive with jlha, list and extract with lhasa.
  ASSERT_EQ(std::system(("cd " + Quoted(dir.path()) + " && jlha a ARC.LZH README.TXT >/dev/null 2>&1").c_str()), 0);
  std::string listing = Output("lhasa l " + Quoted(dir.path() + "/ARC.LZH"));
  EXPECT_NE(listing.find("readme.txt"), std::string::npos) << listing;
  std::filesystem::create_directory(dir.path() + "/out");
  ASSERT_EQ(std::system(("cd " + Quoted(dir.path() + "/out") + " && lhasa x ../ARC.LZH >/dev/null 2>&1").c_str()), 0);
  const std::string member = dir.path() + "/out/readme.txt";
  ASSERT_EQ(ReadAll(member), text);

  Tmux tmux(std::filesystem::path(dir.path()).filename().string());
  ASSERT_TRUE(tmux.Start("env LANG=C.UTF-8 " + std::string(VIEW_DRIVER) + " " + Quoted(member)));
  Screen screen;
  // The whole first screen, with the total written once the load ended.
  ASSERT_TRUE(tmux.WaitUntil(
      [](const Screen& s) {
        return s.size() >= 24 && Shows(s, 0, "    1/   65 ") && Shows(s, 23, "Esc:終了") &&
               StartsWith(s, 22, NumberedJapaneseUtf8(18));
      },
      screen))
      << Dump(screen);
  EXPECT_NE(screen[0].find("README.TXT]"), std::string::npos) << screen[0];
  EXPECT_TRUE(StartsWith(screen, 1, kLine1Utf8)) << screen[1];
  EXPECT_TRUE(StartsWith(screen, 2, kLine2Utf8)) << screen[2];
  EXPECT_EQ(screen[3], std::string(79, 'x'));  // the wide character does not start in column 80
  EXPECT_TRUE(StartsWith(screen, 4, kKanjiLineUtf8)) << screen[4];
  EXPECT_TRUE(StartsWith(screen, 5, NumberedJapaneseUtf8(1))) << screen[5];

  // Page down: the top row becomes row 23 of the file (22 rows a page).
  tmux.Keys("PageDown");
  ASSERT_TRUE(tmux.WaitUntil(
      [](const Screen& s) {
        return Shows(s, 0, "   23/   65 ") && StartsWith(s, 1, NumberedJapaneseUtf8(19)) &&
               StartsWith(s, 22, NumberedJapaneseUtf8(40));
      },
      screen))
      << Dump(screen);

  // F1 then Esc: the help closes and the viewer stays.
  const std::string helpTitle = "コマンドの説明";
  tmux.Keys("F1");
  ASSERT_TRUE(tmux.WaitUntil([&](const Screen& s) { return Shows(s, 4, helpTitle); }, screen)) << Dump(screen);
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitUntil(
      [&](const Screen& s) { return s.size() > 5 && !Shows(s, 4, helpTitle) && StartsWith(s, 5, NumberedJapaneseUtf8(23)); },
      screen))
      << Dump(screen);
  EXPECT_TRUE(tmux.Running());

  // The next Esc ends the view.
  tmux.Keys("Escape");
  EXPECT_TRUE(tmux.WaitForExit()) << Dump(tmux.Capture());
}

// The same text stored in EUC-JP, ISO-2022-JP (with its half-width kana set,
// iconv's ISO-2022-JP-3) and UTF-8 members of a jlha
// archive: each guessed and shown as the Shift-JIS one is; K turns to the
// next encoding and the top line names it.
TEST(ViewerTmux, MembersInTheOtherEncodingsReadAlike) {
  for (const char* tool : {"tmux", "jlha", "lhasa", "iconv"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  TempDir dir;
  std::string text = std::string(kLine1) + "\n" + kLine2 + "\n" + kKanjiLine + "\n";
  dir.Write("SJIS.TXT", text);
  struct Member {
    const char* name;
    const char* iconvName;
    const char* title;
  };
  const Member members[] = {{"euc.txt", "EUC-JP", "EUC 8"}, {"jis.txt", "ISO-2022-JP-3", "JIS 8"},
                            {"utf8.txt", "UTF-8", "UTF 8"}};
  for (const Member& m : members) {
    const std::string command = "cd " + Quoted(dir.path()) + " && iconv -f CP932 -t " + m.iconvName +
                                " SJIS.TXT > " + m.name + " && jlha a ARC.LZH " + m.name + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  std::filesystem::create_directory(dir.path() + "/out");
  ASSERT_EQ(std::system(("cd " + Quoted(dir.path() + "/out") + " && lhasa x ../ARC.LZH >/dev/null 2>&1").c_str()), 0);
  for (const Member& m : members) {
    SCOPED_TRACE(m.name);
    Tmux tmux(std::filesystem::path(dir.path()).filename().string() + m.name);
    ASSERT_TRUE(tmux.Start("env LANG=C.UTF-8 " + std::string(VIEW_DRIVER) + " " + Quoted(dir.path() + "/out/" + m.name)));
    Screen screen;
    ASSERT_TRUE(tmux.WaitUntil(
        [&](const Screen& s) {
          return s.size() >= 24 && Shows(s, 0, m.title) && Shows(s, 23, "Esc:終了") && StartsWith(s, 3, kKanjiLineUtf8);
        },
        screen))
        << Dump(screen);
    EXPECT_TRUE(StartsWith(screen, 1, kLine1Utf8)) << screen[1];
    EXPECT_TRUE(StartsWith(screen, 2, kLine2Utf8)) << screen[2];
    // K: read as the next encoding, named on the top line.
    tmux.Keys("k");
    const std::string next = std::string(m.title) == "UTF 8" ? "SJS 8" : std::string(m.title) == "EUC 8" ? "JIS 8" : "UTF 8";
    ASSERT_TRUE(tmux.WaitUntil([&](const Screen& s) { return Shows(s, 0, next); }, screen)) << Dump(screen);
    EXPECT_FALSE(StartsWith(screen, 1, kLine1Utf8)) << screen[1];
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitForExit()) << Dump(tmux.Capture());
  }
}

}  // namespace
}  // namespace zepra::viewer_test

// The terminal console on a real terminal: tmux runs screen_demo in an
// 80x25 window; what tmux shows is compared with what was drawn, and keys
// sent through tmux come back as BIOS keystrokes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Only standard output is collected, and the exit status is dropped. A popen that fails gives an
// empty string, the same as a command that prints nothing.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// Rows count from 1, so row - 1 newlines are skipped: row 3 starts after the second one. A row
// past the end gives an empty string.
std::string Line(const std::string& screen, int row) {
  std::size_t at = 0;
  for (int i = 1; i < row && at != std::string::npos; ++i) {
    at = screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return {};
  // When no newline follows, find gives npos; npos - at is still more than what is left, and
  // substr cuts it to the rest of the text.
  return screen.substr(at, screen.find('\n', at) - at);
}

// Each test has its own tmux server, with socket and script in a fresh directory, so no other tmux
// session is touched.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/zepra-term-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    tmux_ = "tmux -S " + dir_ + "/socket -f /dev/null ";
    const std::string demo = std::string(ZEPRA_BIN_DIR) + "/../tests/screen_demo";
    ASSERT_TRUE(std::filesystem::exists(demo)) << demo;
    // After the demo: what the shell then finds (the terminal's line modes).
    const std::string script = dir_ + "/run.sh";
    // The unnamed stream is destroyed at the end of the statement, so the script is written out
    // before tmux starts it. The sleep keeps the pane open for captures after the demo has ended.
    std::ofstream(script) << "env TERM=tmux-256color COLORTERM= " << demo << "\n"
                          << "echo EXITED\n"
                          << "stty -a | tr ' ' '\\n' | grep -x -e icanon -e -icanon -e echo -e -echo\n"
                          << "sleep 60\n";
    const std::string start = tmux_ + "new-session -d -x 80 -y 25 \"sh " + script + "\"";
    ASSERT_EQ(std::system(start.c_str()), 0);
    started_ = true;
    // READY is the last thing the demo draws before it reads keys, so once it shows, the whole
    // picture can be compared.
    ASSERT_TRUE(WaitFor("READY")) << Capture();
  }
  // gtest calls this after a skipped or failed SetUp too, hence the two checks. The server goes
  // first because its socket lies in the directory.
  void TearDown() override {
    if (started_) std::system((tmux_ + "kill-server 2>/dev/null").c_str());
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string Capture(bool escapes = false) {
    return RunCommand(tmux_ + "capture-pane -p " + (escapes ? "-e " : "") + "-t 0");
  }
  // Looks up to 100 times, 50 ms apart: about five seconds plus the captures. Text already on the
  // screen matches at once, so a caller must wait for something new.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (Capture().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void Send(const std::string& key) { std::system((tmux_ + "send-keys -t 0 " + key).c_str()); }

  std::string dir_, tmux_;
  bool started_ = false;
};

TEST_F(TerminalTest, ShowsJapaneseKanaFramesAndColours) {
  const std::string screen = Capture();
  EXPECT_EQ(Line(screen, 1).substr(0, 4), "DEMO");
  EXPECT_EQ(Line(screen, 2), "         \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE8\xA1\xA8\xE7\xA4\xBA")
      << "日本語の表示 as six wide glyphs from column 10";
  EXPECT_EQ(Line(screen, 3), "         \xEF\xBE\x8C\xEF\xBD\xA7\xEF\xBD\xB2\xEF\xBE\x99\xE5\x90\x8D") << "ﾌｧｲﾙ名";
  // ┌── 漢字 ───...┐ from column 10 to 40, │ at the sides, └───┘.
  const std::string top = Line(screen, 6);
  // Nine one-byte blanks, then three frame glyphs of three UTF-8 bytes each: 18 bytes.
  EXPECT_EQ(top.substr(0, 9 + 3 * 3), "         \xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80");
  EXPECT_NE(top.find(" \xE6\xBC\xA2\xE5\xAD\x97 "), std::string::npos) << top;
  EXPECT_NE(top.find("\xE2\x94\x90"), std::string::npos);
  EXPECT_NE(Line(screen, 8).find("\xE2\x94\x82 C:\\WORK\\"), std::string::npos) << Line(screen, 8);
  EXPECT_EQ(Line(screen, 11).substr(0, 12), "         \xE2\x94\x94");
  EXPECT_EQ(Line(screen, 24).substr(0, 5), "READY");

  // Title 0Eh: palette 3Eh (bright yellow) as the nearest of 256, 227; the
  // background, palette entry 0 = 08h, the EGA value rgbRGB 001000 (blue at
  // one third: 000055h), nearest 17.
  const std::string colours = Capture(true);
  const std::string first = Line(colours, 1);
  EXPECT_NE(first.find("38;5;227"), std::string::npos) << first;
  EXPECT_NE(first.find("48;5;17"), std::string::npos) << first;
}

TEST_F(TerminalTest, KeysArriveAsBiosKeystrokes) {
  struct Case {
    const char* tmuxKey;
    const char* shown;
  } cases[] = {
      {"F1", "KEY 00 3B 00"},     {"C-h", "KEY 08 23 04"},  {"S-Up", "KEY 00 48 02"}, {"C-Home", "KEY 00 77 04"},
      {"BSpace", "KEY 08 0E 00"}, {"Enter", "KEY 0D 1C 00"}, {"C-e", "KEY 05 12 04"}, {"a", "KEY 61 1E 00"},
      {"M-x", "KEY 00 2D 08"},    {"F10", "KEY 00 44 00"},  {"PageDown", "KEY 00 51 00"},
  };
  // The expected lines all differ, so a wait cannot be met by the line the previous key left.
  for (const Case& c : cases) {
    Send(c.tmuxKey);
    EXPECT_TRUE(WaitFor(c.shown)) << c.tmuxKey << "\n" << Line(Capture(), 20);
  }
  // Esc is taken at once and ends the demo; the terminal is given back.
  const auto sent = std::chrono::steady_clock::now();
  Send("Escape");
  EXPECT_TRUE(WaitFor("EXITED"));
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
  const std::string after = Capture();
  EXPECT_NE(after.find("demo ended"), std::string::npos);
  EXPECT_EQ(after.find("READY"), std::string::npos) << "the alternate screen is left";
}

TEST_F(TerminalTest, ACrashGivesTheTerminalBackInItsNormalModes) {
  Send("!");
  // "-echo" would end this wait as well; the checks below, with a newline on both sides, tell the
  // two modes apart.
  ASSERT_TRUE(WaitFor("echo")) << "the shell's report of the line modes\n" << Capture();
  const std::string after = Capture();
  EXPECT_EQ(after.find("READY"), std::string::npos) << "the alternate screen is left";
  EXPECT_NE(after.find("\nicanon\n"), std::string::npos) << after;
  EXPECT_NE(after.find("\necho\n"), std::string::npos) << after;
  const std::string colours = Capture(true);
  EXPECT_EQ(colours.find("48;5;17"), std::string::npos) << "no colours left behind";
}

TEST_F(TerminalTest, AnyKeyIsTakenOnTheHandedBackTerminalWithoutEnterOrEcho) {
  Send("w");
  ASSERT_TRUE(WaitFor("PRESS ANY KEY")) << Capture();
  // If this raised SIGINT the demo would die in WaitKey and GOT KEY would not appear.
  Send("C-c");  // a key here too, not an interrupt
  ASSERT_TRUE(WaitFor("GOT KEY")) << Capture();
  ASSERT_TRUE(WaitFor("echo")) << "the shell's report of the line modes\n" << Capture();
  const std::string after = Capture();
  EXPECT_EQ(after.find("^C"), std::string::npos) << "the key is not echoed\n" << after;
  EXPECT_NE(after.find("\nicanon\n"), std::string::npos) << "and the line mode comes back\n" << after;
  EXPECT_NE(after.find("\necho\n"), std::string::npos) << after;
}

}  // namespace

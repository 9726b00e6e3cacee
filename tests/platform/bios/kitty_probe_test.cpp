// The kitty keyboard question on a pseudo-terminal that plays the terminal:
// the first screen is drawn before any answer, the protocol is switched on
// when the answer comes, and switched off again, on the alternate screen,
// when the program ends.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Runs the real program as a child on a pseudo-terminal and plays the terminal on the master side.
// It owns the descriptor and the child process; a test that fails early still gets both cleaned up
// by the destructor.
class PtyProgram {
 public:
  explicit PtyProgram(const fs::path& tmp) {
    struct winsize ws {};
    ws.ws_col = 80;
    ws.ws_row = 25;
    pid_ = ::forkpty(&fd_, nullptr, nullptr, &ws);
    // The child never returns to the test code: it becomes the program, or leaves with 127 when
    // exec fails.
    if (pid_ == 0) {
      ::setenv("TERM", "xterm", 1);
      ::setenv("TMPDIR", tmp.c_str(), 1);
      ::unsetenv("ZEPRA_KITTY_KEYS");
      ::unsetenv("ZEPRA_TMP");
      const std::string zepra = std::string(ZEPRA_BIN_DIR) + "/zepra";
      const std::string sample = std::string(ZEPRA_SOURCE_DIR) + "/sample/SAMPLE.LZH";
      ::execl(zepra.c_str(), zepra.c_str(), sample.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~PtyProgram() {
    // After Wait the process number may belong to another process, so reaped_ must keep the kill
    // from being sent.
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }

  // Reads until what has come holds text, or the time is up.
  bool ReadUntil(const std::string& text, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Searches everything received so far, so text that came during an earlier wait is found
    // without another read.
    while (output.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      struct pollfd p = {fd_, POLLIN, 0};
      // A timeout or an interrupted poll goes round again; the deadline test above ends the loop.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      // Reading the master fails on Linux once the program has closed its side, so its exit ends
      // the wait early.
      if (n <= 0) return false;
      output.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  void Send(const std::string& bytes) { ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    // A program ended by a signal gives -1, which no exit code can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Never cleared, so the searches for a missing sequence cover the whole run.
  std::string output;

 private:
  int fd_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

class KittyProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zepra-kitty-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in pattern.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    tmp_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(tmp_, ignored);
  }
  // The program's TMPDIR; it must be empty again after a normal exit.
  fs::path tmp_;
};

// The kitty query is followed by the device attributes query, which terminals without the protocol
// answer too. That second answer ends the waiting.
constexpr const char* kQuestion = "\x1B[?u\x1B[c";
constexpr const char* kPush = "\x1B[>31u";
constexpr const char* kPop = "\x1B[<u";
constexpr const char* kTitle = "SAMPLE.LZH";

TEST_F(KittyProbe, TheListIsDrawnBeforeTheAnswerAndTheProtocolFollowsIt) {
  PtyProgram p(tmp_);
  ASSERT_TRUE(p.ReadUntil(kQuestion)) << p.output;
  // No answer yet: the list still comes.
  ASSERT_TRUE(p.ReadUntil(kTitle)) << p.output;
  // Nothing has been sent yet, so a push here would mean the program did not wait for the reply.
  EXPECT_EQ(p.output.find(kPush), std::string::npos);
  p.Send("\x1B[?0u\x1B[?62;22c");
  ASSERT_TRUE(p.ReadUntil(kPush)) << p.output;
  p.Send("\x1B[113u");  // Q, as the protocol reports it
  ASSERT_TRUE(p.ReadUntil("\x1B[?1049l")) << p.output;
  EXPECT_EQ(p.Wait(), 0);
  const std::size_t pop = p.output.rfind(kPop), leave = p.output.rfind("\x1B[?1049l");
  ASSERT_NE(pop, std::string::npos);
  // The last pop must come before the alternate screen is left.
  EXPECT_LT(pop, leave);
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(KittyProbe, ATerminalThatAnswersOnlyTheDeviceQuestionGetsNoProtocol) {
  PtyProgram p(tmp_);
  ASSERT_TRUE(p.ReadUntil(kQuestion)) << p.output;
  p.Send("\x1B[?62;22c");
  ASSERT_TRUE(p.ReadUntil(kTitle)) << p.output;
  p.Send("q");
  ASSERT_TRUE(p.ReadUntil("\x1B[?1049l")) << p.output;
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.output.find(kPush), std::string::npos);
  // Without a push there must be no pop either.
  EXPECT_EQ(p.output.find(kPop), std::string::npos);
}

}  // namespace

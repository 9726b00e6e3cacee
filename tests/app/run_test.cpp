// build/bin/zepra as a user runs it: the usage text, a refusal without a
// terminal, and runs on a terminal that end by SIGTERM leaving nothing
// behind, two at a time.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/test_host_dir.h"

extern char** environ;

namespace {

using zepra::test::HostDir;

const std::string kZepra = std::string(ZEPRA_BIN_DIR) + "/zepra";
const std::string kSample = std::string(ZEPRA_SOURCE_DIR) + "/sample/SAMPLE.LZH";

struct Running {
  pid_t pid = -1;
  std::string out;
  // On a terminal: the pseudo-terminal's master side, copied into out.
  int master = -1;
  std::shared_ptr<std::thread> copier;
};

// Starts zepra with stdin from /dev/null, stdout and stderr to a file, and no
// terminal; or, onTerminal, as the only process of a new session whose
// terminal is a pseudo-terminal, with what it writes there copied to the file.
// extraEnv comes first, so it wins over the defaults.
Running Start(const std::vector<std::string>& args, const HostDir& tmp, const std::string& outFile,
              bool onTerminal = false, const std::vector<std::string>& extraEnv = {}) {
  std::vector<std::string> env = extraEnv;
  for (const char* e : {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin", "COLUMNS=80", "LINES=25"})
    env.push_back(e);
  env.push_back("TMPDIR=" + tmp.path());
  // A terminal the program can draw on; without one TERM plays no part.
  env.push_back(onTerminal ? "TERM=xterm" : "TERM=dumb");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{kZepra};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  Running run;
  run.out = outFile;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (onTerminal) {
    run.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (run.master < 0 || ::grantpt(run.master) != 0 || ::unlockpt(run.master) != 0) return run;
    const std::string slave = ::ptsname(run.master);
    // Opened after setsid, the slave becomes the session's terminal.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&fa, 0, slave.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&fa, 0, 1);
    posix_spawn_file_actions_adddup2(&fa, 0, 2);
  } else {
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
  }
  if (posix_spawn(&run.pid, kZepra.c_str(), &fa, &attr, argv.data(), envp.data()) != 0) run.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (onTerminal) {
    // The terminal must be read, or a full one would stop the program.
    const int master = run.master;
    run.copier = std::make_shared<std::thread>([master, outFile] {
      std::ofstream copy(outFile, std::ios::binary);
      char buffer[4096];
      for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) copy.write(buffer, n).flush();
    });
  }
  return run;
}

// After the program has ended: the terminal's last output is in the file.
void Close(Running& run) {
  if (run.copier) {
    run.copier->join();  // the master reads EIO once no process holds the slave
    run.copier.reset();
  }
  if (run.master >= 0) ::close(run.master);
  run.master = -1;
}

// The exit code, after SIGTERM when the run is still going after a while.
int Finish(Running& run, int waitMs) {
  int status = 0;
  bool ended = false;
  for (int waited = 0; waited < waitMs && !ended; waited += 10) {
    ended = ::waitpid(run.pid, &status, WNOHANG) == run.pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    ::kill(run.pid, SIGTERM);
    ::waitpid(run.pid, &status, 0);
  }
  Close(run);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ZepraRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kZepra.c_str(), X_OK) != 0) GTEST_SKIP() << "build/bin/zepra is not built";
  }
  HostDir tmp, outDir;
};

// 起動方法 : ZEPRAV  圧縮ﾌｧｲﾙ名 [/E ｴﾃﾞｨﾀ名  /P ﾍﾟｰｼﾞｬ名]
const std::string kUsageUtf8 =
    "\xE8\xB5\xB7\xE5\x8B\x95\xE6\x96\xB9\xE6\xB3\x95 : ZEPRAV  \xE5\x9C\xA7\xE7\xB8\xAE\xEF\xBE\x8C\xEF\xBD\xA7"
    "\xEF\xBD\xB2\xEF\xBE\x99\xE5\x90\x8D [/E \xEF\xBD\xB4\xEF\xBE\x83\xEF\xBE\x9E\xEF\xBD\xA8\xEF\xBE\x80\xE5\x90"
    "\x8D  /P \xEF\xBE\x8D\xEF\xBE\x9F\xEF\xBD\xB0\xEF\xBD\xBC\xEF\xBE\x9E\xEF\xBD\xAC\xE5\x90\x8D]";

TEST_F(ZepraRun, UsageTextIsReadableAndEndsWithOne) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {kSample, "/Pless", "/Emi"}, {kSample, "x"}}) {
    Running run = Start(args, tmp, outDir / "out");
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(Finish(run, 5000), 1);
    EXPECT_NE(Slurp(run.out).find("\n" + kUsageUtf8 + "\n"), std::string::npos) << Slurp(run.out);
  }
  EXPECT_TRUE(zepra::test::HostDirEmpty(tmp.path()));
}

// --help is the usage text with exit 0, --version the version; neither
// needs a terminal or makes anything.
TEST_F(ZepraRun, HelpAndVersionEndWithZero) {
  Running run = Start({"--help"}, tmp, outDir / "help");
  ASSERT_GT(run.pid, 0);
  EXPECT_EQ(Finish(run, 5000), 0);
  const std::string help = Slurp(run.out);
  EXPECT_NE(help.find(kUsageUtf8 + "\n"), std::string::npos) << help;
  // Then the command line in English, and where the rest is.
  EXPECT_LT(help.find(kUsageUtf8), help.find("\nUsage: zepra ARCHIVE [/Eeditor] [/Ppager]\n")) << help;
  EXPECT_NE(help.find("\n  /C  "), std::string::npos) << help;
  EXPECT_NE(help.find("man zepra\n"), std::string::npos) << help;
  run = Start({"--version"}, tmp, outDir / "version");
  ASSERT_GT(run.pid, 0);
  EXPECT_EQ(Finish(run, 5000), 0);
  const std::string version = Slurp(run.out);
  // "zepra MAJOR.MINOR.PATCH" and a line end.
  ASSERT_GT(version.size(), 6u);
  const std::string number = version.substr(0, version.size() - 1).substr(std::min<std::size_t>(6, version.size()));
  EXPECT_EQ(version.rfind("zepra ", 0), 0u) << version;
  EXPECT_EQ(version.back(), '\n') << version;
  EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << version;
  EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << version;
  // Output that cannot be written is a failure, not help given.
  for (const char* arg : {"--help", "--version"}) {
    run = Start({arg}, tmp, "/dev/full");
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(Finish(run, 5000), 1) << arg;
  }
  EXPECT_TRUE(zepra::test::HostDirEmpty(tmp.path()));
}

// "端末が見つかりません.": with nothing to draw on, the program says so and
// makes nothing.
TEST_F(ZepraRun, WithoutATerminalItSaysSoAndEndsWithOne) {
  Running run = Start({kSample}, tmp, outDir / "out");
  ASSERT_GT(run.pid, 0);
  EXPECT_EQ(Finish(run, 5000), 1);
  EXPECT_NE(Slurp(run.out).find("\xE7\xAB\xAF\xE6\x9C\xAB\xE3\x81\x8C\xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93."),
            std::string::npos)
      << Slurp(run.out);
  EXPECT_TRUE(zepra::test::HostDirEmpty(tmp.path()));
}

// The work directories' markers under tmp, one per run that is up.
std::vector<std::string> Markers(const HostDir& tmp) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(tmp.path(), ec)) {
    std::string marker = e.path().string() + "/$ZEPRA$/$ZEPRA$.$$$";
    if (zepra::test::HostExists(marker)) out.push_back(marker);
  }
  return out;
}

TEST_F(ZepraRun, TwoRunsAtOnceEndedBySigtermLeaveNothing) {
  Running first = Start({kSample, "/emi"}, tmp, outDir / "1", true);
  Running second = Start({kSample}, tmp, outDir / "2", true);
  ASSERT_GT(first.pid, 0);
  ASSERT_GT(second.pid, 0);
  // Both up at once, each with its own work directory and marker.
  for (int waited = 0; Markers(tmp).size() < 2 && waited < 5000; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Markers(tmp).size(), 2u) << Slurp(first.out) << Slurp(second.out);
  ::kill(first.pid, SIGTERM);
  EXPECT_EQ(Finish(first, 5000), 1) << Slurp(first.out);
  // The other run is still there, its work directory untouched.
  EXPECT_EQ(Markers(tmp).size(), 1u);
  EXPECT_EQ(::kill(second.pid, SIGHUP), 0);
  EXPECT_EQ(Finish(second, 5000), 1) << Slurp(second.out);
  EXPECT_TRUE(zepra::test::HostDirEmpty(tmp.path()));
}

// SIGINT, SIGQUIT and SIGTSTP sent to a running program do nothing; its
// work directory stays until SIGTERM ends it.
TEST_F(ZepraRun, BreakSignalsDoNothingWhileItRuns) {
  Running run = Start({kSample}, tmp, outDir / "1", true);
  ASSERT_GT(run.pid, 0);
  for (int waited = 0; Markers(tmp).empty() && waited < 5000; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(Markers(tmp).size(), 1u) << Slurp(run.out);
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP}) ::kill(run.pid, sig);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int status = 0;
  EXPECT_EQ(::waitpid(run.pid, &status, WNOHANG | WUNTRACED), 0) << "ended or stopped";
  EXPECT_EQ(Markers(tmp).size(), 1u);
  ::kill(run.pid, SIGTERM);
  EXPECT_EQ(Finish(run, 5000), 1) << Slurp(run.out);
  EXPECT_TRUE(zepra::test::HostDirEmpty(tmp.path()));
}

// A terminal without cursor addressing is refused with a message, before
// anything is drawn or made.
TEST_F(ZepraRun, ADumbTerminalIsRefused) {
  Running run = Start({kSample}, tmp, outDir / "dumb", true, {"TERM=dumb"});
  ASSERT_GT(run.pid, 0);
  EXPECT_EQ(Finish(run, 5000), 1);
  const std::string out = Slurp(run.out);
  // "端末 (TERM=dumb) はカーソルを動かせないので画面を表示できません."
  EXPECT_NE(out.find("\xE7\xAB\xAF\xE6\x9C\xAB (TERM=dumb) \xE3\x81\xAF\xE3\x82\xAB\xE3\x83\xBC\xE3\x82\xBD"
                     "\xE3\x83\xAB\xE3\x82\x92"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find('\x1B'), std::string::npos) << out;
  EXPECT_TRUE(zepra::test::HostDirEmpty(tmp.path()));
}

// The program asks the terminal what it speaks at start. When it ends before
// the answer has come (an archive that is not there, a key at once), it
// waits for the answer and drops it: nothing is left for the shell to read.
TEST_F(ZepraRun, AnAnswerComingLateIsNotLeftForTheShell) {
  Running run = Start({tmp.path() + "/NONE.LZH"}, tmp, outDir / "late", true);
  ASSERT_GT(run.pid, 0);
  ASSERT_GE(run.master, 0);
  // The test's own hold on the terminal, to see what is left in it after.
  const int slave = ::open(::ptsname(run.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  // "どれかキーを押して下さい..." of the error box, after the question.
  const std::string pressAnyKey = "\xE3\x81\xA9\xE3\x82\x8C\xE3\x81\x8B\xE3\x82\xAD\xE3\x83\xBC";
  std::string shown;
  for (int waited = 0; shown.find(pressAnyKey) == std::string::npos && waited < 10000; waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    shown = Slurp(run.out);
  }
  ASSERT_NE(shown.find("\x1B[c"), std::string::npos) << shown;
  ASSERT_NE(shown.find(pressAnyKey), std::string::npos) << shown;
  // The key first, the answer a moment later, as over a slow link.
  ASSERT_EQ(::write(run.master, "x", 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const std::string answer = "\x1B[?62;22c";
  ASSERT_EQ(::write(run.master, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  int status = 0;
  bool ended = false;
  for (int waited = 0; waited < 5000 && !ended; waited += 10) {
    ended = ::waitpid(run.pid, &status, WNOHANG) == run.pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    ::kill(run.pid, SIGKILL);
    ::waitpid(run.pid, &status, 0);
  }
  EXPECT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  // What the shell would read next.
  struct termios raw {};
  ::tcgetattr(slave, &raw);
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(slave, TCSANOW, &raw);
  char left[64];
  const ssize_t n = ::read(slave, left, sizeof left);
  EXPECT_LE(n, 0) << std::string(left, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  ::close(slave);
  Close(run);
  EXPECT_TRUE(zepra::test::HostDirEmpty(tmp.path()));
}

}  // namespace

// build/bin/zepra as a user runs it: the usage text, and runs that end by
// SIGTERM leaving nothing behind, two at a time.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
};

// Starts zepra with stdin from /dev/null, stdout and stderr to a file.
Running Start(const std::vector<std::string>& args, const HostDir& tmp, const std::string& outFile) {
  std::vector<std::string> env{"TMPDIR=" + tmp.path(), "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=dumb",
                               "PATH=/usr/bin:/bin", "COLUMNS=80", "LINES=25"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{kZepra};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  Running run;
  run.out = outFile;
  if (posix_spawn(&run.pid, kZepra.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) run.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return run;
}

// The exit code, after SIGTERM when the run is still going after a while.
int Finish(const Running& run, int waitMs) {
  int status = 0;
  for (int waited = 0; waited < waitMs; waited += 10) {
    if (::waitpid(run.pid, &status, WNOHANG) == run.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(run.pid, SIGTERM);
  ::waitpid(run.pid, &status, 0);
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
  Running first = Start({kSample, "/emi"}, tmp, outDir / "1");
  Running second = Start({kSample}, tmp, outDir / "2");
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
  Running run = Start({kSample}, tmp, outDir / "1");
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

}  // namespace

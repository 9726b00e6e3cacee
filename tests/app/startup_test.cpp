// Start-up and shutdown in a child process each: the work drive, TMP, the
// command line forms, the leftover tree, the termination path.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "state/archive_stack.h"
#include "state/program_state.h"
#include "app/startup.h"
#include "picker/path_history.h"
#include "platform/dos_drives.h"
#include "platform/dos_path.h"
#include "platform/dos_probe.h"
#include "platform/bios/headless_console.h"
#include "platform/signals.h"
#include "platform/test_host_dir.h"

namespace zepra {
namespace {

using test::HostDirEmpty;
using test::HostExists;

// Fails the child with a code that names the check.
#define CHECK_OR_EXIT(cond, code) \
  do {                            \
    if (!(cond)) std::_Exit(code); \
  } while (0)

// The statement in an EXPECT_EXIT runs in a child process, so the environment, the current
// directory and the globals that StartUp sets there do not reach the parent or the next run. What
// the parent can check afterwards is the exit code and what is left in the host directories. Check
// codes start at 2, because 0 and 1 are the exits under test.
class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override { d.File("A.LZH", "x"); }
  // Environment of one run; called in the child.
  void Prepare(const char* zepraTmp) {
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    ::setenv("ZEPRA_DRIVES", ("C=/;D=" + d.path() + ";E=" + e.path()).c_str(), 1);
    // Null and "" are different cases: null unsets the variable and the work directory goes to T:,
    // under TMPDIR; "" leaves it set but empty and the start drive is used.
    if (zepraTmp)
      ::setenv("ZEPRA_TMP", zepraTmp, 1);
    else
      ::unsetenv("ZEPRA_TMP");
    ::setenv("XDG_STATE_HOME", (e.path() + "/state").c_str(), 1);
    if (::chdir(d.path().c_str()) != 0) std::_Exit(90);
    bios::UseHeadlessConsole();
  }
  // Usable in the child after StartUp has set WorkDir, which already ends in a backslash.
  std::string MarkerHost() { return dos::HostPath(WorkDir + "$ZEPRA$.$$$"); }
  test::HostDir tmp, d, e;
};

TEST_F(StartUpTest, ARunMakesTheMarkerOnTheWorkDriveAndSigtermLeavesNothing) {
  // After the raise, RunPendingTermination has to end the process with code 1; exit code 12 would
  // mean that it came back. The rfind at position 0 is a prefix test: the marker must lie in a
  // "zepra." directory below TMPDIR.
  EXPECT_EXIT(
      {
        Prepare(nullptr);
        StartUp({"a.lzh"});
        CHECK_OR_EXIT(WorkDir == "T:\\$ZEPRA$\\", 2);
        CHECK_OR_EXIT(tmpValue == "T:\\", 3);
        CHECK_OR_EXIT(HostExists(MarkerHost()), 4);
        CHECK_OR_EXIT(MarkerHost().rfind(tmp.path() + "/zepra.", 0) == 0, 5);
        CHECK_OR_EXIT(archiveStack.levelPath[0] == "D:\\A.LZH", 6);
        CHECK_OR_EXIT(archiveStack.savedPosition[0].cursorColumn == 4, 7);
        CHECK_OR_EXIT(archiveStack.savedPosition[0].cursorRow == 5, 7);
        CHECK_OR_EXIT(startDir == "D:\\" && workDirDriveCwd == "T:\\", 8);
        CHECK_OR_EXIT(editorCommand == "VZ" && pagerCommand == "REVUZ", 9);
        // Without the sibling the history is the program's own (none yet).
        CHECK_OR_EXIT(HistoryAvailable() && pathHistory.count == 0, 10);
        CHECK_OR_EXIT(dos::GetCurrentDrive() == 'D', 11);
        ::raise(SIGTERM);
        dos::RunPendingTermination();
        std::_Exit(12);
      },
      ::testing::ExitedWithCode(1), "");
  // Not just the marker but the private directory made for T: must be gone.
  EXPECT_TRUE(HostDirEmpty(tmp.path()));
}

TEST_F(StartUpTest, AnUncaughtExceptionEndsThroughTheShutdownSequence) {
  // The at(1) on an empty string throws, and the noexcept lambda turns that into std::terminate
  // before the test framework in the child can catch it. Exit code 1 rather than death by SIGABRT
  // shows that the terminate path reached the shutdown, and the missing tree below shows that it
  // cleaned up.
  EXPECT_EXIT(
      {
        Prepare("E:\\");
        StartUp({"A.LZH"});
        CHECK_OR_EXIT(HostExists(e / "$ZEPRA$/$ZEPRA$.$$$"), 2);
        // Past a noexcept frame, as out of the program's own main.
        []() noexcept { [[maybe_unused]] char c = std::string().at(1); }();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_FALSE(HostExists(e / "$ZEPRA$"));
  EXPECT_TRUE(HostDirEmpty(tmp.path()));
}

// The archive named in UTF-8 with 表 (95h 5Ch) in a directory and in the
// name: level 0 is its DOS path, which leads back to the same host file.
TEST_F(StartUpTest, AShiftJisArchivePathSurvivesLevelZero) {
  // The second Shift_JIS byte, 5Ch, is also the code of the backslash, so splitting the path byte
  // by byte would cut the name in two.
  const std::string hyou = "\xE8\xA1\xA8";
  std::string host = d.File(hyou + "/" + hyou + ".lzh", "x");
  // The same file as a relative and as an absolute host path. The DOS path has .LZH where the host
  // has .lzh, so the way back must also bridge the case.
  for (const std::string& arg : {hyou + "/" + hyou + ".lzh", host}) {
    EXPECT_EXIT(
        {
          Prepare(nullptr);
          StartUp({arg});
          CHECK_OR_EXIT(archiveStack.levelPath[0] == "D:\\\x95\x5C\\\x95\x5C.LZH", 2);
          CHECK_OR_EXIT(dos::HostPath(archiveStack.levelPath[0]) == host, 3);
          Shutdown(0);
        },
        ::testing::ExitedWithCode(0), "")
        << arg;
  }
}

TEST_F(StartUpTest, ZepraTmpWithADriveGivesTheRootOfThatDrive) {
  EXPECT_EXIT(
      {
        Prepare("E:\\TEMP\\");
        StartUp({"A.LZH", "/Emi", "/Pless"});
        CHECK_OR_EXIT(WorkDir == "E:\\$ZEPRA$\\", 2);
        CHECK_OR_EXIT(HostExists(e / "$ZEPRA$/$ZEPRA$.$$$"), 3);
        CHECK_OR_EXIT(editorCommand == "mi" && pagerCommand == "less", 4);
        Shutdown(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(HostExists(e / "$ZEPRA$"));
  EXPECT_TRUE(HostDirEmpty(tmp.path()));
}

TEST_F(StartUpTest, TmpWithoutDriveOrUnsetGivesTheStartDrive) {
  // Neither value names a drive, so the work directory falls to D:, where the child starts.
  for (const char* value : {"TEMP", ""}) {
    EXPECT_EXIT(
        {
          Prepare(value);
          StartUp({"A.LZH"});
          CHECK_OR_EXIT(WorkDir == "D:\\$ZEPRA$\\", 2);
          CHECK_OR_EXIT(HostExists(d / "$ZEPRA$/$ZEPRA$.$$$"), 3);
          Shutdown(0);
        },
        ::testing::ExitedWithCode(0), "")
        << value;
    EXPECT_FALSE(HostExists(d / "$ZEPRA$"));
  }
}

TEST_F(StartUpTest, SlashCFormUsesTheSiblingsHome) {
  std::string cnf(2958, '\0');
  // The six bytes fill offsets 57 to 62 and the zero at 63 ends the command. The pager field at
  // 118 stays zero, hence REVUZ.
  cnf.replace(57, 6, "MIEDIT");
  e.File("HOME/DORVEKV.CNF", cnf);
  e.File("HOME/DORVEK.PHS", "D:\\OUT\r\nE:\\X\r\n");
  // After the archive and the home come the options by position: the second, "12", is
  // viewerBarRow, the fifth, "8", viewerTabWidth, the sixth, "6", searchAttributes and the
  // seventh, "2", nameCase. The work directory goes to the home's drive E:, although the run
  // starts on D:.
  EXPECT_EXIT(
      {
        Prepare("");
        StartUp({"a.lzh", "E:\\HOME\\", "0", "12", "-", "0", "8", "6", "2", "0", "/c"});
        CHECK_OR_EXIT(slashC, 2);
        CHECK_OR_EXIT(WorkDir == "E:\\$ZEPRA$\\", 3);
        CHECK_OR_EXIT(HostExists(e / "$ZEPRA$/$ZEPRA$.$$$"), 4);
        CHECK_OR_EXIT(editorCommand == "MIEDIT" && pagerCommand == "REVUZ", 5);
        CHECK_OR_EXIT(pathHistory.count == 2 && pathHistory.entries[1] == "E:\\X", 6);
        CHECK_OR_EXIT(startupOptions.searchAttributes == '6', 7);
        CHECK_OR_EXIT(startupOptions.viewerBarRow == "12" && startupOptions.nameCase == "2", 8);
        CHECK_OR_EXIT(startupOptions.editInsertMode == "0" && startupOptions.viewerTabWidth == "8", 9);
        CHECK_OR_EXIT(archiveStack.levelPath[0] == "D:\\A.LZH", 10);
        Shutdown(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(HostExists(e / "$ZEPRA$"));
}

// The standalone form reads the program's own history: in $XDG_STATE_HOME,
// else in ~/.local/state; with neither there is none.
TEST_F(StartUpTest, TheStandaloneFormKeepsItsOwnHistory) {
  e.File("state/zepra/history", "D:\\OUT\r\nE:\\\r\n");
  e.File("home/.local/state/zepra/history", "D:\\HOME\r\n");
  struct Case {
    bool xdg, home;
    // -1 stands for no history at all, which differs from an available history with 0 entries.
    int count;
    const char* newest;
  };
  // Both files exist throughout, and their counts and last entries differ, so the result tells
  // which one was read. The first case sets both variables and so shows that XDG_STATE_HOME wins.
  for (const Case c : {Case{true, true, 2, "E:\\"}, Case{false, true, 1, "D:\\HOME"}, Case{false, false, -1, ""}}) {
    EXPECT_EXIT(
        {
          Prepare("");
          if (!c.xdg) ::unsetenv("XDG_STATE_HOME");
          if (c.home) {
            ::setenv("HOME", (e.path() + "/home").c_str(), 1);
          } else {
            ::unsetenv("HOME");
          }
          StartUp({"a.lzh"});
          if (c.count < 0) {
            CHECK_OR_EXIT(!HistoryAvailable(), 2);
          } else {
            CHECK_OR_EXIT(HistoryAvailable() && pathHistory.count == c.count, 3);
            // The newest entry is the last line of the file: with two lines it is entries[1],
            // "E:\".
            CHECK_OR_EXIT(pathHistory.entries[static_cast<std::size_t>(c.count - 1)] == c.newest, 4);
          }
          Shutdown(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A /C line that stops early: the sibling's home gets its backslash, the
// options it does not reach keep their standalone defaults.
TEST_F(StartUpTest, AShortSlashCLineKeepsTheDefaults) {
  e.File("HOME/DORVEK.PHS", "D:\\OUT\r\n");
  EXPECT_EXIT(
      {
        Prepare("");
        StartUp({"a.lzh", "E:\\HOME", "0", "/C"});
        CHECK_OR_EXIT(siblingHome == "E:\\HOME\\", 2);
        CHECK_OR_EXIT(pathHistory.count == 1 && HistoryAvailable(), 3);
        CHECK_OR_EXIT(startupOptions.editInsertMode == "0", 4);
        CHECK_OR_EXIT(startupOptions.viewerBarRow == "00" && startupOptions.viewerTabWidth == "2", 5);
        CHECK_OR_EXIT(startupOptions.searchAttributes == '1' && startupOptions.nameCase == "1", 6);
        CHECK_OR_EXIT(startupOptions.treeCacheInHome == "1" && startupOptions.viewerLineEnds == "1", 7);
        Shutdown(0);
      },
      ::testing::ExitedWithCode(0), "");
  // With no home before /C the line is refused: StartUp itself must exit with 1, and coming back
  // would give 2.
  EXPECT_EXIT(
      {
        Prepare("");
        StartUp({"a.lzh", "/C"});
        std::_Exit(2);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_FALSE(HostExists(e / "$ZEPRA$"));
  EXPECT_FALSE(HostExists(d / "$ZEPRA$"));
  EXPECT_TRUE(test::HostDirEmpty(tmp.path()));
}

TEST_F(StartUpTest, ALeftoverTreeGoesBeforeTheNewOne) {
  // No marker lies in this tree, so nothing claims it. The read-only file and the nested hidden
  // directory must not stop the removal.
  d.File("$ZEPRA$/OLD.TXT", "old");
  ::chmod((d / "$ZEPRA$/OLD.TXT").c_str(), 0444);
  d.File("$ZEPRA$/.hidden/deep/file");
  EXPECT_EXIT(
      {
        Prepare("D:\\");
        StartUp({"A.LZH"});
        CHECK_OR_EXIT(!HostExists(d / "$ZEPRA$/OLD.TXT"), 2);
        CHECK_OR_EXIT(!HostExists(d / "$ZEPRA$/.hidden"), 3);
        CHECK_OR_EXIT(HostExists(d / "$ZEPRA$/$ZEPRA$.$$$"), 4);
        Shutdown(1);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_FALSE(HostExists(d / "$ZEPRA$"));
}

// Two runs given one TMP drive: the second finds the first one's work
// directory taken and leaves it alone; once the first has gone, what it
// left is a leftover again.
TEST_F(StartUpTest, AWorkDirectoryInUseIsNeverRemoved) {
  std::string marker = d.File("$ZEPRA$/$ZEPRA$.$$$");
  std::string extracted = d.File("$ZEPRA$/EDITED.TXT", "the user's edit");
  int fd = ::open(marker.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // A flock belongs to the open file description, not to the process. The child inherits fd, but a
  // fresh open of the marker in StartUp still meets the lock, so the parent can play the other
  // run.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EXIT(
      {
        Prepare("D:\\");
        StartUp({"A.LZH"});
        std::_Exit(2);
      },
      ::testing::ExitedWithCode(1), "");
  // The refused run must leave the tree as it was, the user's edited file included.
  EXPECT_TRUE(HostExists(marker));
  EXPECT_TRUE(HostExists(extracted));
  ::close(fd);
  // Closing fd released the lock, so the same tree now counts as a leftover and is replaced. The
  // fresh open in the child conflicts with StartUp's own lock for the same reason as above; mine
  // >= 0 is tested first so that a failed open does not pass for a held lock.
  EXPECT_EXIT(
      {
        Prepare("D:\\");
        StartUp({"A.LZH"});
        CHECK_OR_EXIT(!HostExists(extracted), 2);
        // This run's marker is locked now.
        int mine = ::open(marker.c_str(), O_RDONLY);
        CHECK_OR_EXIT(mine >= 0 && ::flock(mine, LOCK_EX | LOCK_NB) != 0, 3);
        Shutdown(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(HostExists(d / "$ZEPRA$"));
}

TEST_F(StartUpTest, UsageAndRefusals) {
  // The order matters: /E before /P is accepted in the test above, the reverse ends with 1.
  EXPECT_EXIT(
      {
        Prepare(nullptr);
        StartUp({"A.LZH", "/Pless", "/Emi"});
        std::_Exit(2);
      },
      ::testing::ExitedWithCode(1), "");
  // An unsuitable DOS version, and below an empty DBCS lead byte table, end StartUp with 0, not 1.
  // The overrides stay in the child.
  EXPECT_EXIT(
      {
        Prepare(nullptr);
        dos::OverrideDosVersion({3, 30});
        StartUp({"A.LZH"});
        std::_Exit(2);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        Prepare(nullptr);
        dos::OverrideDbcsLeadTable({});
        StartUp({"A.LZH"});
        std::_Exit(2);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(HostDirEmpty(tmp.path()));
}

TEST_F(StartUpTest, AWorkDirectoryThatCannotBeMadeIsSaid) {
  EXPECT_EXIT(
      {
        Prepare("Q:\\");  // no such drive
        StartUp({"A.LZH"});
        std::_Exit(2);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_TRUE(HostDirEmpty(tmp.path()));
}

// A host path no drive holds (no drive at "/") is refused before anything
// is made, never read as a DOS path under the current drive's root.
TEST_F(StartUpTest, AHostPathOutsideEveryDriveIsRefused) {
  e.File("A.LZH", "x");
  // The file exists, so the refusal comes from the drive map. The setenv must follow Prepare,
  // which would otherwise put back the map with C: at "/".
  EXPECT_EXIT(
      {
        Prepare(nullptr);
        ::setenv("ZEPRA_DRIVES", ("D=" + d.path()).c_str(), 1);
        StartUp({e.path() + "/A.LZH"});
        std::_Exit(2);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_TRUE(HostDirEmpty(tmp.path()));
}

}  // namespace
}  // namespace zepra

// The runner with a recording command processor: every line it is handed
// is appended to a log with the directory it ran in, and the archiver lines
// leave on disk what the archivers would (the extracted copy, a changed
// archive).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner.h"
#include "listui/loop_state.h"
#include "platform/bios/headless_console.h"
#include "platform/bios/key_codes.h"
#include "platform/dos_drives.h"
#include "platform/dos_env.h"
#include "platform/test_host_dir.h"
#include "screen/text_screen.h"
#include "state/archive_stack.h"
#include "state/break_handling.h"
#include "state/color_scheme.h"

namespace zepra {
namespace {

using test::HostDir;
using test::HostExists;

constexpr const char* kRecorder =
    "#!/bin/sh\n"
    "printf '%s|%s\\n' \"$(pwd)\" \"$2\" >> \"$RUNNER_LOG\"\n"
    "case \"$2\" in\n"
    "  'LHA m'*|PKZIP*|PKARC*|PKPAK*) [ -z \"$RUNNER_MOVE_BACK\" ] || sh -c \"$RUNNER_MOVE_BACK\" ;;\n"
    "  'LHA e'*|PKUNZIP*|PKXARC*|PKUNPAK*) [ -z \"$RUNNER_COPY\" ] || printf 'the copy\\n' > \"$RUNNER_COPY\" ;;\n"
    "esac\n"
    "exit 0\n";

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

struct Logged {
  std::string dir;
  std::string line;
  bool operator==(const Logged&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Logged& l) { return os << "{" << l.dir << " | " << l.line << "}"; }

class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(dos::SetDriveMap("C=/;D=" + dir.path()));
    ASSERT_TRUE(dos::SelectDrive('D'));
    ASSERT_EQ(dos::SetCurrentDirectory("D:\\"), 0);
    work = dir.Dir("$ZEPRA$");
    WorkDir = "D:\\$ZEPRA$\\";
    const std::string recorder = dir.File("recorder.sh", kRecorder);
    ::chmod(recorder.c_str(), 0755);
    dos::SetDosEnv("COMSPEC", recorder);
    ::setenv("RUNNER_LOG", log.c_str(), 1);
    ::unsetenv("RUNNER_COPY");
    ::unsetenv("RUNNER_MOVE_BACK");
    console = &bios::UseHeadlessConsole(80, 25);
    SetDefaultColors();
    ScreenInitSchemePalette();
    archiveStack = ArchiveStack{};
    archiveStack.levelPath[0] = "D:\\A.LZH";
    loopState = LoopState{};
    runnerInputs = RunnerInputs{};
    HookBreakVector();
  }
  void TearDown() override {
    UnhookBreakVector();
    [[maybe_unused]] int r = ::chdir("/");
  }

  std::vector<Logged> Log() const {
    std::vector<Logged> out;
    std::ifstream in(log);
    for (std::string row; std::getline(in, row);) {
      const auto bar = row.find('|');
      out.push_back({row.substr(0, bar), row.substr(bar + 1)});
    }
    return out;
  }

  void Run(Operation op, const std::string& line, const std::string& parameter = "", const std::string& pager = "REVUZ",
           const std::string& editPathList = "") {
    runnerInputs.operation = op;
    RunCommand(line, parameter, "VZ", pager, editPathList);
  }

  HostDir dir;
  std::string work;
  std::string log = dir / "log";
  bios::HeadlessConsole* console = nullptr;
};

// Which lines run visibly and which get ">nul": only the quiet lines, and
// never in an LZH archive.
TEST_F(Runner, ArchiverLinesRunVisiblyOrQuietly) {
  struct Case {
    Operation op;
    ArchiveKind kind;
    std::int16_t childEmptied;
    const char* line;
    const char* handed;
  };
  const Case cases[] = {
      {scan::U, ArchiveKind::Zip, 0, "PKUNZIP -o D:\\A.ZIP D:\\OUT\\ @D:\\$ZEPRA$\\)ZEPRA(.$$$",
       "PKUNZIP -o D:\\A.ZIP D:\\OUT\\ @D:\\$ZEPRA$\\)ZEPRA(.$$$"},
      {scan::F10, ArchiveKind::ArcXarc, 0, "PKXARC D:\\A.ARC D:\\OUT\\ *.*", "PKXARC D:\\A.ARC D:\\OUT\\ *.*"},
      {scan::D, ArchiveKind::ArcXarc, 0, "PKARC d D:\\A.ARC B.TXT", "PKARC d D:\\A.ARC B.TXT"},
      {scan::D, ArchiveKind::ArcXarc, 1, "PKARC d D:\\A.ARC B.TXT", "PKARC d D:\\A.ARC B.TXT>nul"},
      {scan::F8, ArchiveKind::Lzh, 1, "LHA d D:\\A.LZH B.TXT", "LHA d D:\\A.LZH B.TXT"},
      {scan::F9, ArchiveKind::Lzh, 0, "LHA s D:\\A.LZH", "LHA s D:\\A.LZH"},
      {scan::F9, ArchiveKind::Zip, 0, "PKZIP -s D:\\A.ZIP", "PKZIP -s D:\\A.ZIP>nul"},
  };
  for (const Case& c : cases) {
    std::remove(log.c_str());
    loopState.kind = c.kind;
    archiveStack.childEmptied = c.childEmptied;
    Run(c.op, c.line);
    const std::vector<Logged> got = Log();
    ASSERT_EQ(got.size(), 1u) << c.line;
    EXPECT_EQ(got[0].line, c.handed);
  }
}

// The quiet run leaves the screen as it was, the program's display on.
TEST_F(Runner, AQuietRunRestoresTheScreen) {
  PutText(3, 4, "KEEP ME", 0x1F);
  const std::vector<std::uint16_t> before = textScreen.cells;
  loopState.kind = ArchiveKind::Zip;
  Run(scan::F9, "PKZIP -s D:\\A.ZIP");
  EXPECT_EQ(textScreen.cells, before);
  EXPECT_TRUE(console->InDisplayMode());
}

TEST_F(Runner, ViewShowsTheCopyInTheViewerAndRemovesIt) {
  const std::string copy = work + "/README.DOC";
  ::setenv("RUNNER_COPY", copy.c_str(), 1);
  runnerInputs.runTarget = WorkDir + "README.DOC";
  console->PushKey(0x1B, scan::Esc);
  loopState.kind = ArchiveKind::ArcXarc;
  // The pager's name in lower case still means the built-in viewer.
  Run(scan::V, "PKXARC D:\\A.ARC D:\\$ZEPRA$\\ README.DOC", "", "revuz");
  const std::vector<Logged> got = Log();
  ASSERT_EQ(got.size(), 1u);  // no pager line
  EXPECT_EQ(got[0].line, "PKXARC D:\\A.ARC D:\\$ZEPRA$\\ README.DOC>nul");
  EXPECT_EQ(console->PendingEntries(), 0u);  // the viewer took the Esc
  EXPECT_FALSE(HostExists(copy));
}

TEST_F(Runner, AnotherPagerNameRunsThatPager) {
  const std::string copy = work + "/README.DOC";
  ::setenv("RUNNER_COPY", copy.c_str(), 1);
  runnerInputs.runTarget = WorkDir + "README.DOC";
  loopState.kind = ArchiveKind::Lzh;
  for (const char* pager : {"REVUZ2", "REVU", "LESS"}) {
    std::remove(log.c_str());
    Run(scan::F6, "LHA e D:\\A.LZH D:\\$ZEPRA$\\ README.DOC", "", pager);
    const std::vector<Logged> got = Log();
    ASSERT_EQ(got.size(), 2u) << pager;
    EXPECT_EQ(got[1].line, std::string(pager) + " D:\\$ZEPRA$\\README.DOC");
    EXPECT_FALSE(HostExists(copy)) << pager;
    EXPECT_FALSE(console->InDisplayMode());  // handed over; the caller repaints
    ScreenInitSchemePalette();
  }
}

// The screen's text, row by row (code page 932 bytes).
std::string ScreenText() {
  std::string text;
  for (int row = 1; row <= textScreen.LastRow + 1; ++row) {
    for (int column = 1; column <= textScreen.Columns; ++column)
      text += static_cast<char>(textScreen.cells[textScreen.Index(column, row)] & 0xFF);
    text += '\n';
  }
  return text;
}

// A member whose data is damaged: the archiver fails after writing part of
// the copy. View says why in a box, the part is gone, nothing is viewed.
TEST_F(Runner, ADamagedMemberIsNotViewedAndLeavesNoPartialCopy) {
  const std::string failing = dir.File("failing.sh",
                                       "#!/bin/sh\n"
                                       "printf 'half' > \"$RUNNER_COPY\"\n"
                                       "echo 'LHA: README.DOC: CRC error (damaged member)' >&2\n"
                                       "exit 1\n");
  ::chmod(failing.c_str(), 0755);
  dos::SetDosEnv("COMSPEC", failing);
  const std::string copy = work + "/README.DOC";
  ::setenv("RUNNER_COPY", copy.c_str(), 1);
  runnerInputs.runTarget = WorkDir + "README.DOC";
  loopState.kind = ArchiveKind::Lzh;
  std::string box;
  console->SetExhaustedHandler([&] {
    box = ScreenText();
    console->PushKey(' ', scan::Space);
  });
  Run(scan::V, "LHA e D:\\A.LZH D:\\$ZEPRA$\\ README.DOC");
  EXPECT_NE(box.find("\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8E\xE6\x82\xE8\x8F\x6F\x82\xB9\x82\xDC\x82\xB9\x82\xF1."),
            std::string::npos)
      << box;  // ファイルを取り出せません.
  EXPECT_NE(box.find("README.DOC: CRC error"), std::string::npos) << box;  // the line goes on on the next row
  EXPECT_FALSE(HostExists(copy));
  EXPECT_EQ(console->PendingEntries(), 0u);  // the box took the key; no viewer
  EXPECT_TRUE(console->InDisplayMode());
}

// No command processor where COMSPEC points: the box (behind the screen)
// and the terminal (a visible line) name it and say where it was looked for.
TEST_F(Runner, AMissingCommandProcessorIsNamedWithWhereItWasLookedFor) {
  const std::string missing = dir / "bin/zepracmd";
  dos::SetDosEnv("COMSPEC", missing);
  ::unsetenv("COMSPEC");
  runnerInputs.runTarget = WorkDir + "README.DOC";
  loopState.kind = ArchiveKind::Lzh;
  std::string box;
  console->SetExhaustedHandler([&] {
    box = ScreenText();
    console->PushKey(' ', scan::Space);
  });
  Run(scan::V, "LHA e D:\\A.LZH D:\\$ZEPRA$\\ README.DOC");
  // ｺﾏﾝﾄﾞ･ﾌﾟﾛｾｯｻを起動できません: and (zepra と同じﾃﾞｨﾚｸﾄﾘ､ COMSPEC は未設定)
  EXPECT_NE(box.find("\xBA\xCF\xDD\xC4\xDE\xA5\xCC\xDF\xDB\xBE\xAF\xBB"), std::string::npos) << box;
  EXPECT_NE(box.find("zepracmd"), std::string::npos) << box;
  EXPECT_NE(box.find("(zepra"), std::string::npos) << box;

  ::testing::internal::CaptureStdout();
  Run(scan::U, "LHA e -m0x1 D:\\A.LZH D:\\OUT\\ *.*");
  const std::string written = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(written.find(missing), std::string::npos) << written;
  EXPECT_NE(written.find("COMSPEC"), std::string::npos) << written;
}

// Any other line behind the screen that fails says so with its message.
TEST_F(Runner, AFailingQuietLineShowsItsMessage) {
  const std::string failing = dir.File("failing.sh", "#!/bin/sh\necho 'LHA: no space left on device' >&2\nexit 2\n");
  ::chmod(failing.c_str(), 0755);
  dos::SetDosEnv("COMSPEC", failing);
  loopState.kind = ArchiveKind::Lzh;
  std::string box;
  console->SetExhaustedHandler([&] {
    box = ScreenText();
    console->PushKey(' ', scan::Space);
  });
  Run(scan::F9, "LHA s D:\\A.LZH");
  EXPECT_NE(box.find("LHA s D:\\A.LZH"), std::string::npos) << box;
  EXPECT_NE(box.find("no space left on device"), std::string::npos) << box;
}

// A file of that name was in the work directory before: viewed, and kept.
TEST_F(Runner, AFileAlreadyInTheWorkDirectoryIsViewedAndKept) {
  const std::string copy = dir.File("$ZEPRA$/README.DOC", "was there\n");
  runnerInputs.runTarget = WorkDir + "README.DOC";
  loopState.kind = ArchiveKind::Lzh;
  Run(scan::V, "LHA e D:\\A.LZH D:\\$ZEPRA$\\ README.DOC", "", "LESS");
  EXPECT_TRUE(HostExists(copy));
  console->PushKey(0x1B, scan::Esc);
  Run(scan::V, "LHA e D:\\A.LZH D:\\$ZEPRA$\\ README.DOC", "", "REVUZ");
  EXPECT_TRUE(HostExists(copy));
}

TEST_F(Runner, RunStartsTheTypedLineInTheWorkDirectoryAndWaitsForOneKey) {
  const std::string copy = work + "/GO.SH";
  ::setenv("RUNNER_COPY", copy.c_str(), 1);
  runnerInputs.runTarget = WorkDir + "GO.SH";
  loopState.kind = ArchiveKind::Lzh;
  console->PushKey('a', 0x1E);
  console->PushKey('b', 0x30);
  Run(scan::R, "LHA e D:\\A.LZH D:\\$ZEPRA$\\ GO.SH", "GO.SH -v D:\\OUT");
  const std::vector<Logged> got = Log();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].line, "LHA e D:\\A.LZH D:\\$ZEPRA$\\ GO.SH");
  EXPECT_EQ(got[1], (Logged{work, "GO.SH -v D:\\OUT"}));
  EXPECT_FALSE(HostExists(copy));
  EXPECT_EQ(console->PendingEntries(), 1u);  // one key read, the other left
  EXPECT_FALSE(console->InDisplayMode());
  EXPECT_EQ(dos::GetCurrentDrive(), 'D');
  EXPECT_EQ(dos::GetCurrentDirectory('D').value_or(""), "$ZEPRA$");
}

// What the editor and the move-back are handed, by kind, and where the
// move-back runs.
TEST_F(Runner, EditRunsTheEditorThenMovesTheCopiesBack) {
  struct Case {
    ArchiveKind kind;
    const char* archive;
    const char* extract;
    const char* names;
    const char* paths;
    const char* moveBack;
    bool inWorkDir;
  };
  const Case cases[] = {
      {ArchiveKind::Lzh, "D:\\A.LZH", "LHA x D:\\A.LZH D:\\$ZEPRA$\\ SRC\\A.C", " SRC\\A.C ",
       " D:\\$ZEPRA$\\SRC\\A.C ", "LHA m -n2x1r2 D:\\A.LZH SRC\\A.C ", true},
      {ArchiveKind::Zip, "D:\\A.ZIP", "PKUNZIP -d D:\\A.ZIP D:\\$ZEPRA$\\ SRC/A.C", " SRC/A.C B.H ",
       " D:\\$ZEPRA$\\SRC/A.C D:\\$ZEPRA$\\B.H ", "PKZIP -muPr D:\\A.ZIP SRC/A.C B.H >nul", true},
      {ArchiveKind::ArcXarc, "D:\\A.ARC", "PKXARC D:\\A.ARC D:\\$ZEPRA$\\ A.C", "", " D:\\$ZEPRA$\\A.C ",
       "PKARC -mu D:\\A.ARC D:\\$ZEPRA$\\A.C >nul", false},
      {ArchiveKind::ArcPak, "D:\\A.ARC", "PKUNPAK D:\\A.ARC D:\\$ZEPRA$\\ A.C", "", " D:\\$ZEPRA$\\A.C ",
       "PKPAK -mu D:\\A.ARC D:\\$ZEPRA$\\A.C >nul", false},
  };
  for (const Case& c : cases) {
    std::remove(log.c_str());
    ASSERT_EQ(dos::SetCurrentDirectory("D:\\"), 0);
    loopState.kind = c.kind;
    archiveStack.levelPath[0] = c.archive;
    runnerInputs.editArchiveNames = c.names;
    // The copies the extraction leaves in the work directory.
    std::istringstream paths(c.paths);
    for (std::string path; paths >> path;) {
      std::string relative = path.substr(WorkDir.size());
      std::replace(relative.begin(), relative.end(), '\\', '/');
      dir.File("$ZEPRA$/" + relative, "the copy\n");
    }
    Run(scan::E, c.extract, "", "REVUZ", c.paths);
    const std::vector<Logged> got = Log();
    ASSERT_EQ(got.size(), 3u) << c.moveBack;
    const std::string quiet = c.kind == ArchiveKind::Lzh ? "" : ">nul";
    EXPECT_EQ(got[0].line, c.extract + quiet);
    // Two blanks between the editor's name and the first path.
    EXPECT_EQ(got[1].line, std::string("VZ ") + c.paths);
    EXPECT_EQ(got[2].line, c.moveBack);
    if (c.inWorkDir) {
      EXPECT_EQ(got[2].dir, work) << c.moveBack;
    }
    EXPECT_EQ(archiveStack.modified[0], 0) << "nothing changed the archive";
    // The move-back ends with the program's display and the wait box.
    EXPECT_TRUE(console->InDisplayMode());
  }
}

// A move-back that changes the archive marks the level and all below it,
// even when it leaves the DOS stamp and the size as they were.
TEST_F(Runner, AChangedArchiveMarksTheLevelAndEveryLevelBelow) {
  const std::string archive = dir.File("$ZEPRA$/1/B.LZH", "0123456789");
  const std::string stamp = "@1700000000";  // an even second: one DOS step
  ASSERT_EQ(std::system(("touch -m -d " + stamp + " " + Quoted(archive)).c_str()), 0);
  loopState.kind = ArchiveKind::Lzh;
  archiveStack.level = 2;
  archiveStack.levelPath[2] = "D:\\$ZEPRA$\\1\\B.LZH";
  runnerInputs.editArchiveNames = " A.C ";
  // Same size, same DOS stamp, only the sub-second part differs.
  const std::string moveBack = "printf X | dd of=" + Quoted(archive) + " conv=notrunc status=none && touch -m -d " +
                               stamp + ".5 " + Quoted(archive);
  ::setenv("RUNNER_MOVE_BACK", moveBack.c_str(), 1);
  dir.File("$ZEPRA$/A.C", "the copy\n");  // as the extraction leaves it
  Run(scan::F7, "LHA x D:\\$ZEPRA$\\1\\B.LZH D:\\$ZEPRA$\\ A.C", "", "REVUZ", " D:\\$ZEPRA$\\A.C ");
  EXPECT_EQ(archiveStack.modified[2], 1);
  EXPECT_EQ(archiveStack.modified[1], 1);
  EXPECT_EQ(archiveStack.modified[0], 1);
  EXPECT_EQ(archiveStack.modified[3], 0);
  const std::vector<Logged> got = Log();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], (Logged{work, "LHA m -n2x1r2 D:\\$ZEPRA$\\1\\B.LZH A.C "}));
}

}  // namespace
}  // namespace zepra

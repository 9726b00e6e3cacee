// Nested archives through the main loop, on archives made by jlha, zip and
// arc, with zepracmd as the command processor behind a recording wrapper:
// the extraction and write-back lines and where they run, the level paths,
// Back and Q writing changed levels back into the archive on disk, failed
// write-backs, refused and unreadable members, emptied levels.
#include "app/main_loop_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "app/nesting.h"
#include "app/operations.h"
#include "catalog/fixtures.h"
#include "platform/dos_drives.h"
#include "platform/dos_env.h"
#include "platform/dos_path.h"
#include "platform/signals.h"
#include "platform/test_host_dir.h"
#include "text/sjis.h"

namespace zepra::testing {
namespace {

namespace fs = std::filesystem;
using test::HostDir;
using test::HostExists;

constexpr const char* kZepracmd = ZEPRA_BIN_DIR "/zepracmd";

std::string ReadAll(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& hostPath, const std::string& bytes) {
  fs::create_directories(fs::path(hostPath).parent_path());
  std::ofstream(hostPath, std::ios::binary) << bytes;
}

// Standard output of a shell command.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

std::string Q(const std::string& s) { return "'" + s + "'"; }

// The CRC-16 of LZH members.
std::uint16_t Crc16(std::string_view data) {
  unsigned crc = 0;
  for (unsigned char b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
  }
  return static_cast<std::uint16_t>(crc);
}

class NestingTest : public LoopTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"jlha", "zip", "arc", "nomarch", "unzip", "lhasa"}) {
      if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) {
        GTEST_SKIP() << tool << " is not installed";
      }
    }
    if (!fs::exists(kZepracmd)) GTEST_SKIP() << "zepracmd is not built";
    savedCwd_ = fs::current_path();
    ASSERT_TRUE(dos::InitDosLayer(dos::DosLayerMode::Tool));
    ASSERT_EQ(::chdir(d_.path().c_str()), 0);
    ASSERT_TRUE(dos::SetDriveMap("C=/;D=" + d_.path() + ";W=" + w_.path()));
    LoopTest::SetUp();
    fs::create_directories(w_ / "$ZEPRA$");
    WorkDir = "W:\\$ZEPRA$\\";
    startDir = "D:\\";
    quitWriteBackFailed = false;
    InstallOperations();
    InstallNestingHooks();
    // The wrapper logs "host directory|line", then does what the mode file
    // says: run (zepracmd), fail or skip write-back lines, or signal the
    // program before running them.
    WriteAll(b_ / "mode", "run");
    WriteAll(b_ / "cmd.sh",
             "#!/bin/sh\n"
             "printf '%s|%s\\n' \"$(pwd -P)\" \"$2\" >> " + Q(b_ / "log") + "\n"
             "mode=$(cat " + Q(b_ / "mode") + ")\n"
             "case \"$2\" in\n"
             "  'PKZIP -mu'*|'PKARC mu'*|'PKPAK mu'*|'LHA m '*)\n"
             "    case $mode in\n"
             "      fail) exit 1 ;;\n"
             "      skip) exit 0 ;;\n"
             "      term) kill -TERM $PPID; sleep 0.3 ;;\n"
             "    esac ;;\n"
             "esac\n"
             "exec " + std::string(kZepracmd) + " \"$@\"\n");
    fs::permissions(b_ / "cmd.sh", fs::perms::owner_all);
    savedComspec_ = dos::GetDosEnv("COMSPEC");
    dos::SetDosEnv("COMSPEC", b_ / "cmd.sh");
  }

  void TearDown() override {
    LoopTest::TearDown();
    mainLoopHooks = MainLoopHooks{};
    if (!savedCwd_.empty()) {
      dos::SetDosEnv("COMSPEC", savedComspec_);
      std::error_code ec;
      fs::current_path(savedCwd_, ec);
      dos::SetDriveMap("C=/");
    }
  }

  void Mode(const std::string& mode) { WriteAll(b_ / "mode", mode); }

  // The lines the command processor was given, each "host directory|line".
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(b_ / "log"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  std::string InWork(const std::string& rel) const { return w_.path() + "/$ZEPRA$" + (rel.empty() ? "" : "/" + rel); }

  // Runs a shell command in the staging folder.
  void Stage(const std::string& command) {
    fs::create_directories(s_.path());
    ASSERT_EQ(std::system(("cd " + Q(s_.path()) + " && (" + command + ") >/dev/null 2>&1").c_str()), 0) << command;
  }

  // D:\OUTER.ARC holding MID.ZIP (sub/inner.lzh, note.txt) and readme.txt;
  // INNER.LZH holds a.txt and b.txt.
  void MakeChain() {
    Stage("printf 'alpha\\n' > a.txt && printf 'beta\\n' > b.txt && jlha a inner.lzh a.txt b.txt && "
          "mkdir -p sub && mv inner.lzh sub/ && printf 'zipnote\\n' > note.txt && "
          "zip -q mid.zip sub/inner.lzh note.txt && printf 'readme\\n' > readme.txt && "
          "arc a outer.arc mid.zip readme.txt && cp outer.arc " + Q(d_.path()));
    archiveStack.levelPath[0] = "D:\\OUTER.ARC";
  }

  // The members of the chain as the archive on disk holds them now.
  std::string MidZip() const { return Output("nomarch -p " + Q(d_ / "outer.arc") + " mid.zip"); }
  std::string InnerLzh() const {
    WriteAll(s_ / "check.zip", MidZip());
    return Output("unzip -p " + Q(s_ / "check.zip") + " sub/inner.lzh");
  }
  std::string InnerMember(const std::string& name) const {
    WriteAll(s_ / "check.lzh", InnerLzh());
    return Output("lhasa pq " + Q(s_ / "check.lzh") + " " + name);
  }

  // An edit inside the copy of the level shown: c.txt added by the tool
  // of its kind; every level from here down marked as changed, as the
  // editor step does.
  void EditCurrentLevel() {
    const std::string copy = dos::HostPath(archiveStack.levelPath[static_cast<std::size_t>(archiveStack.level)]);
    const std::string add = loopState.kind == ArchiveKind::Zip ? "zip -q " : loopState.kind == ArchiveKind::Lzh ? "jlha a " : "arc a ";
    Stage("printf 'gamma\\n' > c.txt && " + add + Q(copy) + " c.txt");
    for (int l = archiveStack.level; l >= 0; --l) archiveStack.modified[static_cast<std::size_t>(l)] = 1;
  }

  // Runs whenever the key script has run out (it pushes the next keys).
  void OnIdle(std::function<void()> step) { console_->SetExhaustedHandler(std::move(step)); }

  // Text of a screen row from column 1.
  std::string Row(int row) { return Text(1, row, 80); }
  bool ScreenHas(std::string_view text) {
    for (int r = 1; r <= 25; ++r)
      if (Row(r).find(text) != std::string::npos) return true;
    return false;
  }

  HostDir d_, w_, b_, s_;
  fs::path savedCwd_;
  std::optional<std::string> savedComspec_;
};

constexpr std::string_view kWriteBackFailedText =  // 親への書き戻しに失敗しました.
    "\x90\x65\x82\xD6\x82\xCC\x8F\x91\x82\xAB\x96\xDF\x82\xB5\x82\xC9\x8E\xB8\x94\x73\x82\xB5\x82\xDC\x82\xB5\x82\xBD.";
constexpr std::string_view kDiscardText = "\x95\xCF\x8D\x58\x82\xF0\x94\x6A\x8A\xFC";  // 変更を破棄

TEST_F(NestingTest, LevelPathOfAMemberUnderADirectoryAndBackWithoutChangeRunsNoArchiver) {
  Stage("printf 'x\\n' > x.txt && jlha a b.lzh x.txt && mkdir -p sub && mv b.lzh sub/ && jlha a a.lzh sub/b.lzh && "
        "cp a.lzh " + Q(d_.path()));
  archiveStack.levelPath[0] = "D:\\A.LZH";
  const std::string before = ReadAll(d_ / "a.lzh");
  std::string chain;
  bool wasInside = false;
  Press({kEnter});
  OnIdle([&] {
    if (archiveStack.level == 1) {
      wasInside = true;
      EXPECT_EQ(archiveStack.levelPath[1], "W:\\$ZEPRA$\\0\\SUB\\B.LZH");
      EXPECT_EQ(archiveStack.levelPath[1].substr(13), "SUB\\B.LZH");
      EXPECT_EQ(archiveStack.levelPath[1].substr(0, 12), LevelDir(0));
      EXPECT_TRUE(HostExists(InWork("0/sub/b.lzh")));
      EXPECT_EQ(Text(4, 5, 12), "X       .TXT");
      chain = Text(17, 2, 11);
      Press({kBackSpace});
    } else {
      EXPECT_TRUE(wasInside);
      EXPECT_FALSE(HostExists(InWork("0/sub/b.lzh")));
      // SUB is left in it, so the directory stays until the end.
      EXPECT_TRUE(HostExists(InWork("0/sub")));
      Press({Letter('q')});
    }
  });
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(chain, "A.LZH/B.LZH");
  // Only the extraction ran, in the start directory, naming the member as
  // it is stored.
  EXPECT_EQ(Log(), std::vector<std::string>{d_.path() + "|LHA e -x1n2m1p D:\\A.LZH W:\\$ZEPRA$\\0\\ sub\\b.lzh"});
  EXPECT_EQ(ReadAll(d_ / "a.lzh"), before);
}

// Ten archives, each inside the next: nine levels are entered, and at level
// 9 Enter on the archive member views it instead.
TEST_F(NestingTest, NineLevelsDeepThenEnterViews) {
  std::string make = "printf 'x\\n' > x.txt && jlha a l10.lzh x.txt";
  for (int i = 9; i >= 0; --i) {
    make += " && jlha a l" + std::to_string(i) + ".lzh l" + std::to_string(i + 1) + ".lzh";
  }
  Stage(make + " && cp l0.lzh " + Q(d_.path()));
  archiveStack.levelPath[0] = "D:\\L0.LZH";
  pagerCommand = "true";  // any pager: the view is what counts
  bool viewed = false;
  Press({kEnter});
  OnIdle([&] {
    if (archiveStack.level < 9) {
      Press({kEnter});
    } else if (!viewed) {
      EXPECT_EQ(archiveStack.levelPath[9], "W:\\$ZEPRA$\\8\\L9.LZH");
      EXPECT_EQ(Text(4, 5, 12), "L10     .LZH");
      viewed = true;
      Press({kEnter});
    } else {
      EXPECT_EQ(archiveStack.level, 9);
      Press({Letter('q')});
    }
  });
  EXPECT_EQ(RunLoop(), 0);
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 11u);
  EXPECT_EQ(log[8], d_.path() + "|LHA e -x1n2m1p W:\\$ZEPRA$\\7\\L8.LZH W:\\$ZEPRA$\\8\\ l9.lzh");
  EXPECT_EQ(log[9], d_.path() + "|LHA e -x0n2m1p W:\\$ZEPRA$\\8\\L9.LZH W:\\$ZEPRA$\\ l10.lzh ");
  // Every copy went on the way out.
  for (int i = 0; i <= 8; ++i) EXPECT_FALSE(HostExists(InWork(std::to_string(i)))) << i;
}

TEST_F(NestingTest, WriteBackLines) {
  struct Case {
    std::string parent, child, line;
    bool pkpak = false;
  } cases[] = {
      {"D:\\OUTER.ARC", "W:\\$ZEPRA$\\0\\MID.ZIP", "PKARC mu D:\\OUTER.ARC MID.ZIP>nul"},
      {"D:\\OUTER.ARC", "W:\\$ZEPRA$\\0\\MID.ZIP", "PKPAK mu D:\\OUTER.ARC MID.ZIP>nul", true},
      {"W:\\$ZEPRA$\\0\\mid.zip", "W:\\$ZEPRA$\\1\\SUB\\INNER.LZH",
       "PKZIP -muPr W:\\$ZEPRA$\\0\\MID.ZIP SUB\\INNER.LZH>nul"},
      {"d:\\a.lzh", "W:\\$ZEPRA$\\0\\SUB\\B.LZH", "LHA m -n2x1r2 D:\\A.LZH SUB\\B.LZH"},
      // The kind follows the substring, not the extension.
      {"D:\\X.ARC.LZH", "W:\\$ZEPRA$\\0\\Y.ZIP", "PKARC mu D:\\X.ARC.LZH Y.ZIP>nul"},
      {"D:\\X.ZIP.LZH", "W:\\$ZEPRA$\\0\\Y.ZIP", "PKZIP -muPr D:\\X.ZIP.LZH Y.ZIP>nul"},
  };
  for (const Case& c : cases) {
    // PKUNPAK.EXE does not count here, only PKPAK.EXE.
    std::error_code ec;
    fs::remove(d_ / "PKPAK.EXE", ec);
    WriteAll(d_ / (c.pkpak ? "PKPAK.EXE" : "PKUNPAK.EXE"), "");
    archiveStack.levelPath[0] = c.parent;
    archiveStack.levelPath[1] = c.child;
    EXPECT_EQ(WriteBackCommand(1), c.line) << c.parent;
    std::string upper = c.parent;
    EXPECT_EQ(archiveStack.levelPath[0], StrUpperSjis(upper));
  }
}

TEST_F(NestingTest, ExtractionLines) {
  struct Case {
    ArchiveKind kind;
    std::string tool;
    bool lfd, lhe;
    std::string line;
  } cases[] = {
      {ArchiveKind::Lzh, "LHA ", false, false, "LHA e -x1n2m1p D:\\A.LZH W:\\$ZEPRA$\\3\\ SUB\\B.LZH"},
      {ArchiveKind::Lzh, "LHA ", true, false, "LFD e -x1n2m1p D:\\A.LZH W:\\$ZEPRA$\\3\\ SUB\\B.LZH"},
      {ArchiveKind::Lzh, "LHA ", true, true, "LHE e -x1n2m1p D:\\A.LZH W:\\$ZEPRA$\\3\\ SUB\\B.LZH"},
      {ArchiveKind::ArcXarc, "PKXARC ", true, true, "PKXARC -n D:\\A.LZH W:\\$ZEPRA$\\3\\ SUB\\B.LZH>nul"},
      {ArchiveKind::ArcPak, "PKUNPAK ", false, false, "PKUNPAK -n D:\\A.LZH W:\\$ZEPRA$\\3\\ SUB\\B.LZH>nul"},
      {ArchiveKind::Zip, "PKUNZIP ", false, false, "PKUNZIP -nd D:\\A.LZH W:\\$ZEPRA$\\3\\ SUB\\B.LZH>nul"},
  };
  archiveStack.level = 3;
  archiveStack.levelPath[3] = "D:\\A.LZH";
  for (const Case& c : cases) {
    loopState.kind = c.kind;
    loopState.extractTool = c.tool;
    loopState.lfdPresent = c.lfd;
    loopState.lhePresent = c.lhe;
    EXPECT_EQ(EnterLevelCommand("SUB\\B.LZH"), c.line);
  }
}

TEST_F(NestingTest, AnEditTwoLevelsDownReachesTheArchiveOnDiskWithQ) {
  MakeChain();
  const std::string readme = Output("nomarch -p " + Q(d_ / "outer.arc") + " readme.txt");
  std::string chain;
  Press({kEnter});
  OnIdle([&] {
    if (archiveStack.level == 1) {
      EXPECT_EQ(Text(4, 5, 12), "INNER   .LZH");
      Press({kEnter});
    } else {
      ASSERT_EQ(archiveStack.level, 2);
      chain = Text(17, 2, 27);
      EditCurrentLevel();
      Press({Letter('q')});
    }
  });
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(chain, "OUTER.ARC/MID.ZIP/INNER.LZH");
  // The deepest copy into its parent's copy, then that one onto the disk.
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], d_.path() + "|PKXARC -n D:\\OUTER.ARC W:\\$ZEPRA$\\0\\ MID.ZIP>nul");
  EXPECT_EQ(log[1], d_.path() + "|PKUNZIP -nd W:\\$ZEPRA$\\0\\MID.ZIP W:\\$ZEPRA$\\1\\ sub\\inner.lzh>nul");
  EXPECT_EQ(log[2], InWork("1") + "|PKZIP -muPr W:\\$ZEPRA$\\0\\MID.ZIP SUB\\INNER.LZH>nul");
  EXPECT_EQ(log[3], InWork("0") + "|PKARC mu D:\\OUTER.ARC MID.ZIP>nul");
  EXPECT_EQ(InnerMember("c.txt"), "gamma\n");
  EXPECT_EQ(InnerMember("a.txt"), "alpha\n");
  EXPECT_EQ(Output("unzip -p " + Q(s_ / "check.zip") + " note.txt"), "zipnote\n");
  EXPECT_EQ(Output("nomarch -p " + Q(d_ / "outer.arc") + " readme.txt"), readme);
  // The copies went into their parents; only the stored directory is left.
  EXPECT_FALSE(HostExists(InWork("0")));
  EXPECT_FALSE(HostExists(InWork("1/sub/inner.lzh")));
  EXPECT_EQ(archiveStack.level, 0);
}

TEST_F(NestingTest, BackWritesAChangedLevelIntoItsParent) {
  MakeChain();
  Press({kEnter});
  OnIdle([&] {
    if (archiveStack.level == 1) {
      EditCurrentLevel();
      Press({kBackSpace});
    } else {
      EXPECT_EQ(archiveStack.modified[1], 0);
      Press({Letter('q')});
    }
  });
  EXPECT_EQ(RunLoop(), 0);
  WriteAll(s_ / "check.zip", MidZip());
  EXPECT_EQ(Output("unzip -p " + Q(s_ / "check.zip") + " c.txt"), "gamma\n");
  EXPECT_EQ(Log().back(), InWork("0") + "|PKARC mu D:\\OUTER.ARC MID.ZIP>nul");
  EXPECT_FALSE(HostExists(InWork("0")));
}

TEST_F(NestingTest, BackWritesAnLzhIntoAnLzhUnderItsStoredDirectory) {
  Stage("printf 'x\\n' > x.txt && jlha a b.lzh x.txt && mkdir -p sub && mv b.lzh sub/ && printf 'y\\n' > y.txt && "
        "jlha a a.lzh sub/b.lzh y.txt && cp a.lzh " + Q(d_.path()));
  archiveStack.levelPath[0] = "D:\\A.LZH";
  const std::string y = Output("lhasa pq " + Q(d_ / "a.lzh") + " y.txt");
  Press({kEnter});
  OnIdle([&] {
    if (archiveStack.level == 1) {
      EditCurrentLevel();
      Press({kBackSpace});
    } else {
      Press({Letter('q')});
    }
  });
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(Log().back(), InWork("0") + "|LHA m -n2x1r2 D:\\A.LZH SUB\\B.LZH");
  WriteAll(s_ / "check.lzh", Output("lhasa pq " + Q(d_ / "a.lzh") + " sub/b.lzh"));
  EXPECT_EQ(Output("lhasa pq " + Q(s_ / "check.lzh") + " c.txt"), "gamma\n");
  EXPECT_EQ(Output("lhasa pq " + Q(d_ / "a.lzh") + " y.txt"), y);
  // Still one member under its stored directory.
  EXPECT_EQ(Output("lhasa l " + Q(d_ / "a.lzh") + " | grep -c b.lzh"), "1\n");
}

// A write-back that does not reach the parent: the archiver fails, or it
// reports success but the parent does not hold the copy.
TEST_F(NestingTest, AFailedBackKeepsTheLevelAndItsCopyAndSaysSoThenBackAgainWorks) {
  for (const char* mode : {"fail", "skip"}) {
    SCOPED_TRACE(mode);
    archiveStack = ArchiveStack{};
    MakeChain();
    const std::string before = ReadAll(d_ / "outer.arc");
    int phase = 0;
    Press({kEnter});
    OnIdle([&] {
      if (phase == 0) {
        ASSERT_EQ(archiveStack.level, 1);
        EditCurrentLevel();
        Mode(mode);
        Press({kBackSpace});
        phase = 1;
      } else if (phase == 1) {
        ASSERT_TRUE(ScreenHas(kWriteBackFailedText));
        Press({kEnter});
        phase = 2;
      } else if (phase == 2) {
        // Still in MID.ZIP, the change and its copy kept.
        EXPECT_EQ(archiveStack.level, 1);
        EXPECT_EQ(archiveStack.modified[1], 1);
        EXPECT_TRUE(HostExists(InWork("0/mid.zip")));
        EXPECT_EQ(Text(17, 2, 17), "OUTER.ARC/MID.ZIP");
        EXPECT_TRUE(ScreenHas("INNER   .LZH"));
        EXPECT_EQ(ReadAll(d_ / "outer.arc"), before);
        Mode("run");
        Press({kBackSpace});
        phase = 3;
      } else {
        EXPECT_EQ(archiveStack.level, 0);
        Press({Letter('q')});
      }
    });
    EXPECT_EQ(RunLoop(), 0);
    EXPECT_EQ(phase, 3);
    WriteAll(s_ / "check.zip", MidZip());
    EXPECT_EQ(Output("unzip -p " + Q(s_ / "check.zip") + " c.txt"), "gamma\n");
  }
}

TEST_F(NestingTest, QAfterAFailedWriteBackStopsThenASecondQOffersToDiscard) {
  MakeChain();
  const std::string before = ReadAll(d_ / "outer.arc");
  int phase = 0;
  Press({kEnter});
  OnIdle([&] {
    if (phase == 0 && archiveStack.level == 1) {
      Press({kEnter});
    } else if (phase == 0) {
      EditCurrentLevel();
      Mode("fail");
      Press({Letter('q')});
      phase = 1;
    } else if (phase == 1) {
      ASSERT_TRUE(ScreenHas(kWriteBackFailedText));
      Press({kEnter});
      phase = 2;
    } else if (phase == 2) {
      // The first write-back of the chain failed: the deepest level stays.
      EXPECT_EQ(archiveStack.level, 2);
      EXPECT_TRUE(HostExists(InWork("1/sub/inner.lzh")));
      Press({Letter('q')});
      phase = 3;
    } else if (phase == 3) {
      ASSERT_TRUE(ScreenHas(kDiscardText));
      Press({Letter('y')});
      phase = 4;
    } else {
      ADD_FAILURE() << "still running";
      Press({Letter('y')});
    }
  });
  EXPECT_EQ(RunLoop(), 1);
  EXPECT_EQ(phase, 4);
  EXPECT_EQ(ReadAll(d_ / "outer.arc"), before);
}

TEST_F(NestingTest, NoToTheDiscardQuestionStaysAndALaterQWritesEverything) {
  MakeChain();
  int phase = 0;
  Press({kEnter});
  OnIdle([&] {
    if (phase == 0 && archiveStack.level == 1) {
      Press({kEnter});
    } else if (phase == 0) {
      EditCurrentLevel();
      Mode("skip");
      Press({Letter('q')});
      phase = 1;
    } else if (phase == 1) {
      ASSERT_TRUE(ScreenHas(kWriteBackFailedText));
      Press({kEnter, kEsc, kEnter});  // the message, then Esc and Yes: a second quit
      phase = 2;
    } else if (phase == 2) {
      ASSERT_TRUE(ScreenHas(kDiscardText));
      Press({Letter('n')});
      phase = 3;
    } else if (phase == 3) {
      EXPECT_EQ(archiveStack.level, 2);
      EXPECT_EQ(archiveStack.modified[2], 1);
      Mode("run");
      Press({Letter('q')});
      phase = 4;
    } else {
      ADD_FAILURE() << "still running";
      Press({Letter('y')});
    }
  });
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(phase, 4);
  EXPECT_EQ(InnerMember("c.txt"), "gamma\n");
}

TEST_F(NestingTest, AReadOnlyParentCopyKeepsTheEdit) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  MakeChain();
  int phase = 0;
  Press({kEnter});
  OnIdle([&] {
    if (phase == 0 && archiveStack.level == 1) {
      Press({kEnter});
    } else if (phase == 0) {
      EditCurrentLevel();
      fs::permissions(InWork("0/mid.zip"), fs::perms::owner_read);
      Press({kBackSpace});
      phase = 1;
    } else if (phase == 1) {
      ASSERT_TRUE(ScreenHas(kWriteBackFailedText));
      Press({kEnter});
      phase = 2;
    } else if (phase == 2) {
      EXPECT_EQ(archiveStack.level, 2);
      EXPECT_EQ(archiveStack.modified[2], 1);
      EXPECT_TRUE(HostExists(InWork("1/sub/inner.lzh")));
      fs::permissions(InWork("0/mid.zip"), fs::perms::owner_read | fs::perms::owner_write);
      Press({Letter('q')});
      phase = 3;
    } else {
      ADD_FAILURE() << "still running";
      Press({Letter('y')});
    }
  });
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(InnerMember("c.txt"), "gamma\n");
}

TEST_F(NestingTest, SigtermDuringTheWriteBacksEndsOnlyOnceTheChainIsWritten) {
  MakeChain();
  const std::string before = ReadAll(d_ / "outer.arc");
  EXPECT_EXIT(
      {
        dos::ClearTerminationRequest();
        dos::InstallTerminationSignals();
        dos::SetTerminationHandler([] { std::_Exit(3); });
        Press({kEnter});
        OnIdle([&] {
          if (archiveStack.level < 2) {
            Press({kEnter});
          } else {
            EditCurrentLevel();
            Mode("term");
            Press({Letter('q')});
          }
        });
        RunLoop();
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_NE(ReadAll(d_ / "outer.arc"), before);
  EXPECT_EQ(InnerMember("c.txt"), "gamma\n");
  // Both lines were signalled, yet the parent is whole with nothing beside.
  EXPECT_EQ(Log().size(), 4u);
  for (const auto& entry : fs::directory_iterator(d_.path())) EXPECT_EQ(entry.path().filename(), "outer.arc");
}

TEST_F(NestingTest, AMemberNamedOutsideTheLevelDirectoryIsNotEntered) {
  // Stored as ..\..\EVIL.LZH, with a drive, from the root, and a name with a
  // double quote in it (a blank is carried in quotes).
  const std::pair<std::string, std::string> members[] = {
      {"..\xFF..\xFF", "EVIL.LZH"}, {"", "C:\\EVIL.LZH"}, {"", "\\EVIL.LZH"}, {"SUB\xFF\xFF", "EVIL.LZH"},
      {"", "MY\"FILE.LZH"}, {"", "*.LZH"}, {"", "@LIST.LZH"}};
  for (const auto& [dir, name] : members) {
    SCOPED_TRACE(name);
    test::LzhMember member;
    member.level(2).name(name).method("-lh0-").data("x");
    if (!dir.empty()) member.dir(dir);
    WriteAll(d_ / "a.lzh", member.bytes() + std::string(1, '\0'));
    archiveStack = ArchiveStack{};
    archiveStack.levelPath[0] = "D:\\A.LZH";
    int phase = 0;
    Press({kEnter});
    OnIdle([&] {
      if (phase == 0) {
        EXPECT_TRUE(ScreenHas("\x82\xB1\x82\xCC\x88\xB3\x8F\x6B"));  // この圧縮ファイルには入れません.
        Press({kEnter});
        phase = 1;
      } else {
        EXPECT_EQ(archiveStack.level, 0);
        Press({Letter('q')});
      }
    });
    EXPECT_EQ(RunLoop(), 0);
    EXPECT_EQ(phase, 1);
    EXPECT_TRUE(Log().empty());
    EXPECT_FALSE(HostExists(InWork("0")));
  }
}

TEST_F(NestingTest, AStoredDirectoryWithATrailByte5CIsEnteredAndLeft) {
  // 表 is 95h 5Ch: its trail byte is no separator.
  const std::string inner =
      test::LzhMember().level(2).name("X.TXT").method("-lh0-").data("x\n").crc(Crc16("x\n")).bytes() + '\0';
  const std::string outer = test::LzhMember()
                                .level(2)
                                .name("B.LZH")
                                .dir("\x95\x5C\xFF")
                                .method("-lh0-")
                                .data(inner)
                                .crc(Crc16(inner))
                                .bytes() +
                            '\0';
  WriteAll(d_ / "a.lzh", outer);
  archiveStack.levelPath[0] = "D:\\A.LZH";
  bool inside = false;
  Press({kEnter});
  OnIdle([&] {
    if (archiveStack.level == 1) {
      inside = true;
      EXPECT_EQ(archiveStack.levelPath[1], "W:\\$ZEPRA$\\0\\\x95\x5C\\B.LZH");
      EXPECT_EQ(Text(4, 5, 12), "X       .TXT");
      EXPECT_TRUE(HostExists(InWork("0/\u8868/B.LZH")));
      Press({kBackSpace});
    } else {
      Press({Letter('q')});
    }
  });
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_TRUE(inside);
  EXPECT_FALSE(HostExists(InWork("0/\u8868/B.LZH")));
  EXPECT_TRUE(HostExists(InWork("0/\u8868")));
}

TEST_F(NestingTest, AMemberThatIsNoArchiveIsNotEnteredAndTheProgramGoesOn) {
  // Long enough for the reader to look for a header at 128 too.
  Stage("head -c 200 /dev/zero | tr '\\0' x > fake.zip && printf 'x\\n' > x.txt && jlha a a.lzh fake.zip x.txt && "
        "cp a.lzh " + Q(d_.path()));
  archiveStack.levelPath[0] = "D:\\A.LZH";
  int phase = 0;
  Press({kDown, kTab, kUp, kEnter});
  OnIdle([&] {
    if (phase == 0) {
      EXPECT_TRUE(ScreenHas("\x82\x79\x82\x68\x82\x6F")) << "ＺＩＰファイルではありません";
      Press({kEnter});
      phase = 1;
    } else {
      EXPECT_EQ(archiveStack.level, 0);
      Press({Letter('q')});
    }
  });
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(phase, 1);
  // The tag of the other member survived the attempt.
  EXPECT_EQ(memberTable.taggedCount, 1);
  EXPECT_EQ(Text(2, 6, 2), " *");
  EXPECT_FALSE(HostExists(InWork("0")));
}

// At level 1 the work directory holds level 0's directory "0", with the
// level's own archive in it: a member named 0, or stored as 0\X.LZH, is
// never extracted there, and nothing of the archive on disk changes.
TEST_F(NestingTest, AMemberNamedLikeALevelDirectoryIsRefused) {
  Stage("printf 'z\\n' > 0 && jlha a x.lzh 0 && rm 0 && mkdir 0 && printf 'y\\n' > 0/x.lzh && jlha a x.lzh 0/x.lzh && "
        "jlha a a.lzh x.lzh && cp a.lzh " + Q(d_.path()));
  archiveStack.levelPath[0] = "D:\\A.LZH";
  const std::string before = ReadAll(d_ / "a.lzh");
  // Edit and View on the member 0, Edit on 0\X.LZH.
  int tried = 0;
  int refusals = 0;
  Press({kEnter});
  OnIdle([&] {
    ASSERT_EQ(archiveStack.level, 1);
    if (ScreenHas("\x8A\x69\x94\x5B\x96\xBC\x82\xCD\x93\x57\x8A\x4A")) {  // 格納名は展開
      ++refusals;
      Press({kEnter});
    } else if (tried == 0) {
      Press({Letter('e')});
      tried = 1;
    } else if (tried == 1) {
      Press({Letter('v')});
      tried = 2;
    } else if (tried == 2) {
      Press({kDown, Letter('e')});
      tried = 3;
    } else {
      Press({Letter('q')});
    }
  });
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(refusals, 3);
  // Only the level was extracted.
  EXPECT_EQ(Log(), std::vector<std::string>{d_.path() + "|LHA e -x1n2m1p D:\\A.LZH W:\\$ZEPRA$\\0\\ x.lzh"});
  EXPECT_EQ(ReadAll(d_ / "a.lzh"), before);
}

// Two members stored as DUP.LZH: Enter on either is refused with a message,
// since the extraction and the write-back name members by name.
TEST_F(NestingTest, TwoMembersOfOneNameAreNotEntered) {
  Stage("printf 'one\\n' > a.txt && jlha a one.lzh a.txt && printf 'two\\n' > b.txt && jlha a two.lzh b.txt");
  test::Bytes bytes;
  for (const char* inner : {"one.lzh", "two.lzh"}) {
    bytes += test::LzhMember().method("-lh0-").name("DUP.LZH").data(ReadAll(s_ / inner)).bytes();
  }
  bytes += std::string(1, '\0');
  WriteAll(d_ / "A.LZH", bytes);
  archiveStack.levelPath[0] = "D:\\A.LZH";
  int refusals = 0;
  bool second = false;
  Press({kEnter});
  OnIdle([&] {
    EXPECT_EQ(archiveStack.level, 0);
    if (ScreenHas("\x93\xAF\x82\xB6\x96\xBC\x91\x4F")) {  // 同じ名前
      ++refusals;
      Press({kEnter});
    } else if (!second) {
      second = true;
      Press({kDown, kEnter});
    } else {
      Press({Letter('q')});
    }
  });
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(refusals, 2);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(ReadAll(d_ / "A.LZH"), bytes);
}

TEST_F(NestingTest, AnEmptiedLevelIsDroppedAndItsMemberDeletedInTheParent) {
  struct Case {
    std::string name;
    std::function<void(const std::string& copy)> empty;
    bool dropped;
    bool deletedAll = true;
  } cases[] = {
      // The stand-ins remove an emptied LZH, and leave an emptied ZIP or ARC.
      {"removed", [](const std::string& copy) { fs::remove(copy); }, true},
      {"no members",
       [](const std::string& copy) { WriteAll(copy, std::string("PK\x05\x06", 4) + std::string(18, '\0')); }, true},
      // Not empty but unreadable: the parent keeps its member.
      {"broken", [](const std::string& copy) { WriteAll(copy, std::string(200, 'x')); }, false},
      // Gone after a command that cannot empty it (an Edit, a Delete of
      // some members): a failure, never a reason to delete the member.
      {"gone after an edit", [](const std::string& copy) { fs::remove(copy); }, false, false},
      {"no members after an edit",
       [](const std::string& copy) { WriteAll(copy, std::string("PK\x05\x06", 4) + std::string(18, '\0')); }, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    archiveStack = ArchiveStack{};
    MakeChain();
    int automaticDeletes = 0;
    mainLoopHooks.deleteEmptiedChild = [&] {
      ++automaticDeletes;
      EXPECT_EQ(archiveStack.level, 0);
      EXPECT_EQ(listState.current, 0);  // on the member that was entered
      archiveStack.childEmptied = 0;
      return LoopStep{};
    };
    int phase = 0;
    LoopStep step;
    Press({kEnter});
    OnIdle([&] {
      if (phase == 0) {
        ASSERT_EQ(archiveStack.level, 1);
        c.empty(dos::HostPath(archiveStack.levelPath[1]));
        archiveStack.modified[1] = archiveStack.modified[0] = 1;
        phase = c.dropped ? 2 : 1;
        step = DropEmptiedLevel(c.deletedAll);
        // Out of the key wait: the test goes on as the loop would.
        throw std::runtime_error("dropped");
      }
      if (phase == 1) {
        // The unreadable level says so.
        EXPECT_TRUE(ScreenHas("\x82\xB1\x82\xCC\x8A\x4B\x91\x77"));  // この階層の圧縮ファイルが読めません.
        Press({kEnter});
        phase = 2;
        return;
      }
      Press({Letter('q')});
    });
    EXPECT_THROW(RunLoop(), std::runtime_error);
    EXPECT_EQ(phase, 2);
    EXPECT_EQ(step.next, LoopStep::LoadLevel);
    EXPECT_EQ(archiveStack.level, 0);
    EXPECT_EQ(archiveStack.modified[1], 0);
    EXPECT_EQ(archiveStack.childEmptied, c.dropped ? 1 : 0);
    EXPECT_FALSE(HostExists(InWork("0")));
    // The loop goes on with the parent's load step, which deletes the member
    // at once when the level was emptied.
    EXPECT_EQ(RunLoop(), 0);
    EXPECT_EQ(automaticDeletes, c.dropped ? 1 : 0);
  }
}

// Deleting the last member of a nested LZH returns to the parent, which
// deletes that archive member without asking; an emptied parent goes the
// same way, up to an empty level 0, which ends the program.
TEST_F(NestingTest, DeletingTheLastMemberOfANestedLzhRemovesItFromItsParent) {
  // ONE.LZH between two members: the automatic delete must take it, not the
  // member the cursor would be on at the top of the list.
  Stage("printf 'x\\n' > x.txt && jlha a one.lzh x.txt && printf 'zipnote\\n' > note.txt && printf 'z\\n' > z.txt && "
        "zip -q mid.zip note.txt one.lzh z.txt && printf 'readme\\n' > readme.txt && "
        "arc a outer.arc mid.zip readme.txt && cp outer.arc " + Q(d_.path()));
  archiveStack.levelPath[0] = "D:\\OUTER.ARC";
  int phase = 0;
  Press({kEnter});
  OnIdle([&] {
    if (phase == 0 && archiveStack.level == 1) {
      Press({kDown, kEnter});
    } else if (phase == 0) {
      ASSERT_EQ(archiveStack.level, 2);
      Press({Letter('d'), Letter('y')});
      phase = 1;
    } else if (phase == 1) {
      // Back in MID.ZIP without ONE.LZH, no question asked.
      EXPECT_EQ(archiveStack.level, 1);
      EXPECT_EQ(archiveStack.childEmptied, 0);
      EXPECT_EQ(loopState.memberCount, 2);
      EXPECT_EQ(Text(4, 5, 12), "NOTE    .TXT");
      EXPECT_EQ(Text(4, 6, 12), "Z       .TXT");
      Press({Letter('q')});
      phase = 2;
    } else {
      ADD_FAILURE() << "still running";
      Press({Letter('q')});
    }
  });
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(phase, 2);
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[2], d_.path() + "|LHA d -n0p W:\\$ZEPRA$\\1\\ONE.LZH @W:\\$ZEPRA$\\)ZEPRA(.$$$");
  // The automatic delete is quiet.
  EXPECT_EQ(log[3], d_.path() + "|PKZIP -d W:\\$ZEPRA$\\0\\MID.ZIP @W:\\$ZEPRA$\\)ZEPRA(.$$$>nul");
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[4], InWork("0") + "|PKARC mu D:\\OUTER.ARC MID.ZIP>nul");
  WriteAll(s_ / "check.zip", MidZip());
  EXPECT_EQ(Output("unzip -Z1 " + Q(s_ / "check.zip")), "note.txt\nz.txt\n");
}

TEST_F(NestingTest, AnArchiveEmptiedLevelByLevelEndsTheProgramAtLevelZero) {
  Stage("printf 'x\\n' > x.txt && jlha a one.lzh x.txt && zip -q only.zip one.lzh && arc a outer.arc only.zip && "
        "cp outer.arc " + Q(d_.path()));
  archiveStack.levelPath[0] = "D:\\OUTER.ARC";
  bool deleted = false;
  Press({kEnter});
  OnIdle([&] {
    if (archiveStack.level == 1) {
      Press({kEnter});
    } else if (archiveStack.level == 2 && !deleted) {
      deleted = true;
      Press({Letter('d'), Letter('y')});
    } else {
      ADD_FAILURE() << "still running";
      Press({Letter('q')});
    }
  });
  EXPECT_EQ(RunLoop(), 1);
  // A PK tool leaves the emptied archive behind: the program deletes it.
  EXPECT_FALSE(HostExists(d_ / "outer.arc"));
}

}  // namespace
}  // namespace zepra::testing

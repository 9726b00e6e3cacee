// The six archive commands from the list, driven by keys through the main
// loop, with a command processor that only records the lines it is given.
// The archives are made by jlha, zip and arc (or byte by byte) and read by
// the real readers.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/main_loop_fixture.h"
#include "app/operations.h"
#include "app/runner.h"
#include "catalog/fixtures.h"
#include "catalog/readers.h"
#include "picker/path_history.h"
#include "platform/dos_drives.h"
#include "platform/dos_env.h"
#include "platform/test_host_dir.h"

namespace zepra::testing {
namespace {

namespace fs = std::filesystem;

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

class OperationsTest : public LoopTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"jlha", "zip", "arc"}) {
      if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    ASSERT_TRUE(dos::InitDosLayer(dos::DosLayerMode::Tool));
    host_ = std::make_unique<test::HostDir>();
    ASSERT_FALSE(host_->path().empty());
    oldCwd_ = fs::current_path();
    fs::current_path(host_->path());
    for (const char* d : {"$ZEPRA$", "ARC", "d/OUT", "src/DOC"}) host_->Dir(d);
    ASSERT_TRUE(dos::SetDriveMap("C=" + host_->path() + ";D=" + (*host_ / "d")));
    // The command processor: one line of the log per call, as it was handed
    // over. An extraction into the work directory leaves the copies it
    // names there, as the extractors would.
    const std::string recorder = host_->File(
        "record.sh", "#!/bin/sh\nprintf '%s\\n' \"$2\" >> '" + Log() + "'\n"
                     "set -f\ncase \"$2\" in 'LHA e -x1'*|'PKUNZIP -nd'*) ;; *) exit 0 ;; esac\nfound=\n"
                     "for w in $2; do\n"
                     "  if [ -n \"$found\" ]; then p=$(printf '%s' \"${w%>nul}\" | tr '\\\\' /)\n"
                     "    [ -n \"$p\" ] && mkdir -p \"$(dirname \"$ZEPRA_WORK/$p\")\" && : > \"$ZEPRA_WORK/$p\"\n"
                     "  elif [ \"$w\" = 'C:\\$ZEPRA$\\' ]; then found=1; fi\n"
                     "done\nexit 0\n");
    ::setenv("ZEPRA_WORK", (*host_ / "$ZEPRA$").c_str(), 1);
    fs::permissions(recorder, fs::perms::owner_all);
    dos::SetDosEnv("COMSPEC", recorder);

    LoopTest::SetUp();
    InstallOperations();
    operationHooks = OperationHooks{};
    WorkDir = "C:\\$ZEPRA$\\";
    startDir = "C:\\";
    editorCommand = "VZ";
    pagerCommand = "REVUZ";
    pathHistory = PathHistory{};
    pathHistory.nextSlot = kHistoryUnavailable;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) host_->File(std::string("src/") + name, name);
    host_->File("src/DOC/README.TXT", "read me\n");
  }

  void TearDown() override {
    LoopTest::TearDown();
    if (!oldCwd_.empty()) fs::current_path(oldCwd_);
  }

  std::string Log() const { return *host_ / "log"; }

  // Makes an archive in C:\ARC from files of src with a shell command run there.
  std::string Make(const std::string& archive, const std::string& command) {
    const std::string line = "cd '" + (*host_ / "src") + "' && " + command + " >/dev/null 2>&1 && mv " + archive +
                             " ../ARC/";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return "C:\\ARC\\" + archive;
  }
  std::string DataLzh() { return Make("DATA.LZH", "jlha a DATA.LZH A.TXT B.TXT C.TXT D.TXT DOC/README.TXT"); }
  std::string DataZip() { return Make("DATA.ZIP", "zip -q DATA.ZIP A.TXT B.TXT C.TXT D.TXT DOC/README.TXT"); }
  std::string OldArc() { return Make("OLD.ARC", "arc a OLD.ARC A.TXT B.TXT"); }
  // A byte-built LZH archive of level-0 members with these stored names.
  std::string CraftedLzh(std::initializer_list<std::string> names) {
    test::Bytes bytes;
    for (const std::string& name : names) bytes += test::LzhMember().method("-lh0-").name(name).bytes();
    bytes += std::string(1, '\0');
    std::ofstream(*host_ / "ARC/CRAFTED.LZH", std::ios::binary) << bytes;
    return "C:\\ARC\\CRAFTED.LZH";
  }

  // The lines the command processor was given.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(Log());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void ForgetLines() const { fs::remove(Log()); }

  std::string ListFile() const {
    std::ifstream in(*host_ / "$ZEPRA$/)ZEPRA(.$$$", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The archive the next loop opens.
  void Open(const std::string& archive) {
    archiveStack = ArchiveStack{};
    archiveStack.levelPath[0] = archive;
  }
  // The loop on the archive with the keys; the script must end it.
  int Run(const std::string& archive, std::initializer_list<Stroke> keys) {
    Open(archive);
    Press(keys);
    return RunLoop();
  }

  bool HasLineStartingWith(std::string_view start) const {
    for (const std::string& line : Lines()) {
      if (line.starts_with(start)) return true;
    }
    return false;
  }

  void Type(std::string_view text) {
    for (char c : text) console_->PushKey(static_cast<std::uint8_t>(c), 0);
  }

  std::unique_ptr<test::HostDir> host_;
  fs::path oldCwd_;
};

const Stroke kQuit = Letter('q');

// The four lines of the example table, exactly.
TEST_F(OperationsTest, TheExampleLines) {
  const std::string lzh = DataLzh();
  // View README.TXT stored under DOC\.
  Run(lzh, {kDown, kDown, kDown, kDown, Letter('v'), kQuit});
  // Delete two tagged members of five.
  Run(lzh, {kSpace, kSpace, Letter('d'), kEnter, kQuit});
  EXPECT_EQ(ListFile(), "A.TXT\r\nB.TXT\r\n");
  // Extract all members of the ZIP to D:\OUT.
  Open(DataZip());
  Press({kHome, Letter('u')});
  Type("D:\\OUT");
  Press({kEnter, kSpace, kQuit});
  RunLoop();
  // Delete the current member of an ARC archive, PKUNPAK.EXE absent.
  Run(OldArc(), {Letter('d'), kEnter, kQuit});

  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "LHA e -x0n2m1p C:\\ARC\\DATA.LZH C:\\$ZEPRA$\\ DOC\\README.TXT ",
                         "LHA d -n0p C:\\ARC\\DATA.LZH @C:\\$ZEPRA$\\)ZEPRA(.$$$",
                         "PKUNZIP -d C:\\ARC\\DATA.ZIP D:\\OUT\\ *.*",
                         "PKARC -d C:\\ARC\\OLD.ARC A.TXT ",
                     }));
}

// T tests the current member, the tagged ones or all of them with the test
// form of the kind's extractor (LHA also where LFD or LHE are found), and
// waits for a key afterwards as an extraction does.
TEST_F(OperationsTest, TheTestLines) {
  const std::string lzh = DataLzh();
  host_->File("LHE.COM");
  Run(lzh, {kDown, kDown, kDown, kDown, Letter('t'), kSpace, kQuit});
  Run(lzh, {kSpace, kSpace, Letter('t'), kSpace, kQuit});
  EXPECT_EQ(ListFile(), "A.TXT\r\nB.TXT\r\n");
  Run(lzh, {kHome, Letter('t'), kSpace, kQuit});
  Run(DataZip(), {kSpace, Letter('t'), kSpace, kQuit});
  Run(OldArc(), {Letter('t'), kSpace, kQuit});
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "LHA t -p C:\\ARC\\DATA.LZH @C:\\$ZEPRA$\\)ZEPRA(.$$$",
                         "LHA t -p C:\\ARC\\DATA.LZH @C:\\$ZEPRA$\\)ZEPRA(.$$$",
                         "LHA t C:\\ARC\\DATA.LZH *.*",
                         "PKUNZIP -t C:\\ARC\\DATA.ZIP @C:\\$ZEPRA$\\)ZEPRA(.$$$",
                         "PKXARC -t C:\\ARC\\OLD.ARC A.TXT ",
                     }));
  EXPECT_EQ(console_->PendingEntries(), 0u);
}

TEST_F(OperationsTest, LheWinsOverLfdForExtractionsNeverForDelete) {
  const std::string lzh = DataLzh();
  host_->File("LFD.EXE");
  Run(lzh, {Letter('v'), kQuit});
  host_->File("LHE.COM");
  Run(lzh, {Letter('v'), Letter('d'), kEnter, kF9, kEnter, kQuit});
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "LFD e -x0n2m1p C:\\ARC\\DATA.LZH C:\\$ZEPRA$\\ A.TXT ",
                         "LHE e -x0n2m1p C:\\ARC\\DATA.LZH C:\\$ZEPRA$\\ A.TXT ",
                         "LHA d -n0p C:\\ARC\\DATA.LZH @C:\\$ZEPRA$\\)ZEPRA(.$$$",
                         "LHA s -n2m1r2x1 C:\\ARC\\DATA.LZH *.*",
                     }));
}

TEST_F(OperationsTest, AllTaggedTakesEveryMemberByPattern) {
  const std::string lzh = DataLzh();
  Open(lzh);
  Press({kHome, Letter('u')});
  Type("D:\\OUT");
  Press({kEnter, kSpace, kHome, Letter('d'), kEnter, kQuit});
  RunLoop();
  // Three of five: the list file, and p for the paths.
  Open(lzh);
  Press({kSpace, kDown, kSpace, kSpace, Extended(scan::F10)});
  Type("D:\\OUT\\");
  Press({kEnter, kSpace, kQuit});
  RunLoop();
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "LHA e -m0x1 C:\\ARC\\DATA.LZH D:\\OUT\\ *.*",
                         "LHA d -n0 C:\\ARC\\DATA.LZH *.*",
                         "LHA e -m0x1p C:\\ARC\\DATA.LZH D:\\OUT\\ @C:\\$ZEPRA$\\)ZEPRA(.$$$",
                     }));
  EXPECT_EQ(ListFile(), "A.TXT\r\nC.TXT\r\nD.TXT\r\n");
}

TEST_F(OperationsTest, ZipListFileNamesStoredDirectories) {
  const std::string zip = DataZip();
  Run(zip, {kTab, kPeriod, kTab, Letter('d'), kEnter, kQuit});
  Open(zip);
  Press({kTab, kPeriod, kTab, Letter('u')});
  Type("D:");
  Press({kEnter, kSpace, kQuit});
  RunLoop();
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "PKZIP -d C:\\ARC\\DATA.ZIP @C:\\$ZEPRA$\\)ZEPRA(.$$$",
                         "PKUNZIP -d C:\\ARC\\DATA.ZIP D: @C:\\$ZEPRA$\\)ZEPRA(.$$$",
                     }));
  EXPECT_EQ(ListFile(), "A.TXT\r\nDOC\\README.TXT\r\n");
}

TEST_F(OperationsTest, EditBuildsTheNamesFormWithTheWorkDirectory) {
  Run(DataLzh(), {kSpace, kPeriod, kTab, Letter('e'), kEnter, kQuit});
  Run(DataZip(), {kPeriod, Letter('e'), kEnter, kQuit});
  Run(OldArc(), {Extended(scan::F7), kEnter, kQuit});
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "LHA e -x1n2m1p C:\\ARC\\DATA.LZH C:\\$ZEPRA$\\ A.TXT DOC\\README.TXT ");
  EXPECT_TRUE(HasLineStartingWith("PKUNZIP -nd C:\\ARC\\DATA.ZIP C:\\$ZEPRA$\\ DOC\\README.TXT "));
  EXPECT_TRUE(HasLineStartingWith("PKXARC -n C:\\ARC\\OLD.ARC C:\\$ZEPRA$\\ A.TXT "));
}

TEST_F(OperationsTest, RunAndViewIgnoreTheTags) {
  const std::string lzh = DataLzh();
  Run(lzh, {kSpace, kSpace, Letter('v'), kQuit});
  EXPECT_EQ(memberTable.taggedCount, 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(memberTable.entries[static_cast<std::size_t>(i)].tagged, '0');
  Run(lzh, {kSpace, kSpace, Letter('r'), kEnter, kSpace, kQuit});
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "LHA e -x0n2m1p C:\\ARC\\DATA.LZH C:\\$ZEPRA$\\ C.TXT ");
  EXPECT_EQ(lines[1], "LHA e -x0n2m1p C:\\ARC\\DATA.LZH C:\\$ZEPRA$\\ C.TXT ");
}

// Esc in a prompt and No in a question leave the tags and run nothing.
TEST_F(OperationsTest, EscAndNoLeaveTheTagsAsTheyWere) {
  Run(DataLzh(), {kSpace, kSpace, Letter('e'), Letter('n'), Letter('d'), kEsc, kF9, Letter('n'), Letter('r'), kEsc,
                  Letter('u'), kEsc, kQuit});
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(memberTable.taggedCount, 2);
  EXPECT_EQ(memberTable.entries[0].tagged, '1');
  EXPECT_EQ(memberTable.entries[1].tagged, '1');
  EXPECT_EQ(Text(2, 5, 2), " *");
  EXPECT_EQ(archiveStack.modified[0], 0);
}

TEST_F(OperationsTest, TheDestinationGetsItsBackslashButABareDriveStaysADrive) {
  const std::string zip = DataZip();
  struct Case {
    const char* typed;
    const char* destination;
  };
  for (const Case& c : {Case{"D:", "D:"}, Case{"D:\\OUT", "D:\\OUT\\"}, Case{"D:\\OUT\\", "D:\\OUT\\"},
                        Case{"OUT", "OUT\\"}, Case{"D:\\\x95\x5C", "D:\\\x95\x5C\\"}}) {
    ForgetLines();
    Open(zip);
    Press({Letter('u')});
    Type(c.typed);
    Press({kEnter, kSpace, kQuit});
    RunLoop();
    EXPECT_EQ(Lines(), std::vector<std::string>{"PKUNZIP -d C:\\ARC\\DATA.ZIP " + std::string(c.destination) +
                                                " @C:\\$ZEPRA$\\)ZEPRA(.$$$"})
        << c.typed;
  }
}

TEST_F(OperationsTest, TheExtractionPromptAndItsHistory) {
  const std::string zip = DataZip();
  // Without the history: the cancel hint alone, in the middle.
  std::string title, prompt, hints, field;
  std::uint8_t fieldAttr = 0;
  console_->SetExhaustedHandler([&] {
    fieldAttr = Attr(6, 18);
    title = Text(6, 14, 20);
    prompt = Text(6, 16, 38);
    hints = Text(23, 20, 40);
    field = Text(6, 18, 4);
    Press({kEsc, kQuit});
  });
  Open(zip);
  Press({Letter('u')});
  Type("D:");
  RunLoop();
  EXPECT_EQ(title, " \x88\xB3\x8F\x6B\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x89\xF0\x93\x80 ");
  EXPECT_EQ(prompt, "\x89\xF0\x93\x80\x90\xE6\x82\xCC\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A\x82\xF0\x8E"
                    "\x77\x92\xE8\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2. ");
  EXPECT_EQ(hints.substr(14, 8), "Esc:\x92\x86\x92\x66");
  EXPECT_EQ(hints.substr(0, 8), std::string(8, ' '));
  EXPECT_EQ(field, "D:  ");
  EXPECT_EQ(fieldAttr, colorScheme.inputField);
  EXPECT_TRUE(Lines().empty());

  // With it: both hints; Up opens the window on the newest entry's page and
  // its entry fills the field; the destination is recorded.
  siblingHome = "C:\\";
  pathHistory = PathHistory{};
  AddToHistory("D:\\OLD");
  AddToHistory("D:\\OUT");
  ASSERT_EQ(pathHistory.count, 2);
  std::string windowTitle;
  int stops = 0;
  console_->SetExhaustedHandler([&] {
    if (stops++ == 0) {
      hints = Text(23, 20, 40);
      Press({kUp, kUp});
    } else {
      windowTitle = Text(15, 3, 18);
      Press({kEnter, kEnter, kSpace, kQuit});
    }
  });
  Run(zip, {Letter('u')});
  EXPECT_EQ(hints.substr(0, 8), "Esc:\x92\x86\x92\x66");
  EXPECT_EQ(hints.substr(23, 12), "\x81\xAA:\xCA\xDF\xBD\xA5\xCB\xBD\xC4\xD8\xB0");
  EXPECT_EQ(windowTitle, " \x83\x70\x83\x58\x81\x45\x83\x71\x83\x58\x83\x67\x83\x8A\x81\x5B ");
  EXPECT_EQ(Lines(), std::vector<std::string>{"PKUNZIP -d C:\\ARC\\DATA.ZIP D:\\OUT\\ @C:\\$ZEPRA$\\)ZEPRA(.$$$"});
  EXPECT_EQ(pathHistory.count, 2);
  EXPECT_EQ(pathHistory.entries[1], "D:\\OUT");
}

TEST_F(OperationsTest, WithoutThePromptCancellingTheTreeReturnsToTheList) {
  startupOptions.askExtractPath = '0';
  // The tree comes from its cache (a scan would read the keys behind it);
  // Esc cancels it.
  host_->File("DORVEK.DIR", "00 C:\\\r\n");
  Run(DataLzh(), {kSpace, Letter('u'), kEsc, kDown, kQuit});
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(memberTable.taggedCount, 1);
  EXPECT_EQ(listState.current, 2);
}

TEST_F(OperationsTest, SelfExtractWithNoTagsTakesTheWholeArchiveQuietly) {
  const std::string lzh = DataLzh();
  Run(lzh, {kDown, kF9, kEnter, kQuit});
  EXPECT_EQ(Lines(), std::vector<std::string>{"LHA s -n2m1r2x1 C:\\ARC\\DATA.LZH *.*"});
  // F9 outside LZH does nothing.
  ForgetLines();
  Run(DataZip(), {kF9, kQuit});
  EXPECT_TRUE(Lines().empty());
}

// Many tagged ARC members: several lines, each under 123 characters, that
// name every tagged member once and in order.
TEST_F(OperationsTest, AnArcBatchStaysBelowTheLimit) {
  std::string names;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "FILE%04d.TXT", i);
    host_->File(std::string("src/") + name, name);
    names += std::string(" ") + name;
    if (i != 7) expected.push_back(name);
  }
  Open(Make("MANY.ARC", "arc a MANY.ARC" + names));
  // Tag all, untag the eighth, extract everything tagged to D:\OUT.
  Press({kHome});
  for (int i = 0; i < 7; ++i) Press({kDown});
  Press({kTab, Letter('u')});
  Type("D:\\OUT");
  Press({kEnter, kSpace, kQuit});
  RunLoop();
  const std::vector<std::string> lines = Lines();
  ASSERT_GT(lines.size(), 3u);
  std::vector<std::string> named;
  for (const std::string& line : lines) {
    EXPECT_LT(line.size(), 123u) << line;
    ASSERT_TRUE(line.starts_with("PKXARC  C:\\ARC\\MANY.ARC D:\\OUT\\ ")) << line;
    std::istringstream words(line.substr(std::string("PKXARC  C:\\ARC\\MANY.ARC D:\\OUT\\ ").size()));
    for (std::string w; words >> w;) named.push_back(w);
  }
  EXPECT_EQ(named, expected);
}

// A line of a batch ended by a break key (the child's 128 + SIGINT): the
// lines left are not run.
TEST_F(OperationsTest, ABreakKeyStopsABatch) {
  std::string names;
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "FILE%04d.TXT", i);
    host_->File(std::string("src/") + name, name);
    names += std::string(" ") + name;
  }
  Open(Make("MANY.ARC", "arc a MANY.ARC" + names));
  // The second line is stopped by Ctrl+C.
  host_->File("record.sh", "#!/bin/sh\nprintf '%s\\n' \"$2\" >> '" + Log() + "'\n"
                           "[ \"$(wc -l < '" + Log() + "')\" -eq 2 ] && exit 130\nexit 0\n");
  // All but the first tagged: the names form.
  Press({kHome, kTab, Letter('u')});
  Type("D:\\OUT");
  Press({kEnter, kSpace, kQuit});
  RunLoop();
  EXPECT_EQ(Lines().size(), 2u);
  EXPECT_EQ(loopState.memberCount, 40);
}

// A member too long for any line is run on a line of its own, once.
TEST_F(OperationsTest, AMemberThatFitsNoLineRunsAlone) {
  const std::string dir(100, 'D');
  test::Bytes bytes;
  for (const std::string& name : {std::string("A.TXT"), dir + "\\B.TXT", std::string("C.TXT")}) {
    bytes += test::LzhMember().method("-lh0-").name(name).bytes();
  }
  bytes += std::string(1, '\0');
  std::ofstream(*host_ / "ARC/DEEP.LZH", std::ios::binary) << bytes;
  Run("C:\\ARC\\DEEP.LZH", {kHome, Letter('e'), kEnter, kQuit});
  std::vector<std::string> extractions;
  for (const std::string& line : Lines()) {
    if (line.starts_with("LHA e -x1n2m1p ")) extractions.push_back(line);
  }
  const std::string start = "LHA e -x1n2m1p C:\\ARC\\DEEP.LZH C:\\$ZEPRA$\\ ";
  EXPECT_EQ(extractions, (std::vector<std::string>{start + "A.TXT ", start + dir + "\\B.TXT ", start + "C.TXT "}));
}

// Two members of one name: Edit on one, or Delete of one alone, would reach
// the other as well and is refused; a Delete of both runs.
TEST_F(OperationsTest, TwoMembersOfOneNameAreNotTakenOneForTheOther) {
  const std::string crafted = CraftedLzh({"DUP.TXT", "OK.TXT", "DUP.TXT"});
  int refusals = 0;
  console_->SetExhaustedHandler([&] {
    if (Text(23, 11, 37).find("\x93\xAF\x82\xB6\x96\xBC\x91\x4F") != std::string::npos) ++refusals;  // 同じ名前
    Press({kSpace, kQuit});
  });
  for (Stroke key : {Letter('e'), Letter('d')}) {
    archiveStack = ArchiveStack{};
    archiveStack.levelPath[0] = crafted;
    Press({key});
    RunLoop();
  }
  EXPECT_EQ(refusals, 2);
  EXPECT_TRUE(Lines().empty());
  // Both tagged: the Delete takes both.
  console_->SetExhaustedHandler(nullptr);
  Run(crafted, {kTab, kDown, kDown, kTab, Letter('d'), Letter('y'), kQuit});
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("LHA d -n0p C:\\ARC\\CRAFTED.LZH @")) << lines[0];
}

TEST_F(OperationsTest, RefusedStoredNamesAreNeitherEditedNorRun) {
  const std::string crafted = CraftedLzh({"..\\EVIL.TXT", "C:\\DRIVE.TXT", "\\ROOT.TXT", "OK.TXT"});
  for (int row = 0; row < 3; ++row) {
    std::string message;
    console_->SetExhaustedHandler([&] {
      message = Text(23, 11, 37);
      Press({kSpace, kQuit});
    });
    archiveStack = ArchiveStack{};
    archiveStack.levelPath[0] = crafted;
    for (int i = 0; i < row; ++i) Press({kDown});
    Press({row == 1 ? Letter('r') : Letter('e')});
    RunLoop();
    EXPECT_EQ(message, "  \x82\xB1\x82\xCC\x8A\x69\x94\x5B\x96\xBC\x82\xCD\x93\x57\x8A\x4A\x82\xC5\x82\xAB\x82\xDC"
                       "\x82\xB9\x82\xF1.        ")
        << row;
  }
  // Tagged with a good one: refused as a whole.
  console_->SetExhaustedHandler(nullptr);
  Run(crafted, {kSpace, kPeriod, kTab, Letter('e'), kSpace, kQuit});
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(memberTable.taggedCount, 2);
  // The good one alone is edited.
  Run(crafted, {kPeriod, Letter('e'), kEnter, kQuit});
  ASSERT_FALSE(Lines().empty());
  EXPECT_EQ(Lines()[0], "LHA e -x1n2m1p C:\\ARC\\CRAFTED.LZH C:\\$ZEPRA$\\ OK.TXT ");
}

TEST_F(OperationsTest, NamesALineWouldSplitAreRefused) {
  // A last word ending in ">nul" is a redirection: "A>nul" would name A.
  // A lead byte before a blank pairs with nothing: the line splits there.
  // A blank is carried in double quotes; a double quote never is.
  const std::string crafted =
      CraftedLzh({"A B.TXT", "@LIST", "*.TXT", "A>nul", "A\"B.TXT", "A\x95 B", "OK.TXT"});
  for (int row = 0; row < 6; ++row) {
    archiveStack = ArchiveStack{};
    archiveStack.levelPath[0] = crafted;
    for (int i = 0; i < row; ++i) Press({kDown});
    Press({Letter('v'), kSpace, kQuit});
    RunLoop();
  }
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_TRUE(Lines()[0].ends_with(" \"A B.TXT\" ")) << Lines()[0];
  EXPECT_TRUE(Lines()[1].ends_with(" \"A\x95 B\" ")) << Lines()[1];
  // In the list file a blank inside the name is kept as it is.
  Run(crafted, {Letter('d'), kEnter, kQuit});
  EXPECT_EQ(ListFile(), "A B.TXT\r\n");
}

// A name no line can carry, among several tagged: the box names it, nothing
// runs, the tags stay.
TEST_F(OperationsTest, TheRefusalNamesTheMemberAmongSeveralTagged) {
  const std::string crafted = CraftedLzh({"OK.TXT", "A\"B.TXT", "C*D.TXT", "NEXT?.TXT", "LAST.TXT"});
  for (int row = 1; row <= 3; ++row) {
    std::string message, name;
    console_->SetExhaustedHandler([&] {
      message = Text(23, 11, 27);
      name = Text(23, 12, 9);
      Press({kSpace, kQuit});
    });
    archiveStack = ArchiveStack{};
    archiveStack.levelPath[0] = crafted;
    // OK.TXT and the crafted one tagged: the list form of Delete and Extract.
    Press({kTab});
    for (int i = 0; i < row; ++i) Press({kDown});
    Press({kTab, row == 2 ? Letter('u') : Letter('d')});
    RunLoop();
    EXPECT_EQ(message, "  \x82\xB1\x82\xCC\x96\xBC\x91\x4F\x82\xCD\x8E\x77\x92\xE8\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.");
    EXPECT_EQ(name, std::string(std::vector<std::string>{"", "A\"B.TXT  ", "C*D.TXT  ", "NEXT?.TXT"}[row]));
  }
  EXPECT_TRUE(Lines().empty());
}

// A directory where the list file goes: said so, nothing runs, the tags stay.
TEST_F(OperationsTest, AListFileThatCannotBeWrittenRunsNothing) {
  host_->Dir("$ZEPRA$/)ZEPRA(.$$$");
  std::string message;
  console_->SetExhaustedHandler([&] {
    message = Text(23, 11, 27);
    Press({kSpace, kQuit});
  });
  Run(DataLzh(), {kTab, Letter('d'), kEnter});
  EXPECT_EQ(message, "  \x88\xEA\x97\x97\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x8F\x91\x82\xAF\x82\xDC\x82\xB9\x82\xF1.");
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(memberTable.taggedCount, 1);
}

// An archive longer than the table: its first 9,999 members listed, the rest
// counted in a message; every listed member within the cursor's reach; and
// Extract and Delete of all tagged name exactly the listed ones in the list
// file, never every member by pattern.
TEST_F(OperationsTest, ACutListNeverTakesMembersByPattern) {
  test::Bytes lzh, zip;
  std::string listed;
  for (int i = 0; i < 10050; ++i) {
    const std::string name = "F" + std::to_string(i) + ".TXT";
    lzh += test::LzhMember().method("-lh0-").name(name).bytes();
    zip += test::ZipMember().name(name).bytes();
    if (i < 9999) listed += name + "\r\n";
  }
  std::ofstream(*host_ / "ARC/BIG.LZH", std::ios::binary) << lzh + std::string(1, '\0');
  std::ofstream(*host_ / "ARC/BIG.ZIP", std::ios::binary) << zip + test::ZipCentralStart();
  struct Case {
    std::string archive, extract, remove;
  };
  for (const Case& c : {Case{"C:\\ARC\\BIG.LZH", "LHA e -m0x1p C:\\ARC\\BIG.LZH D:\\OUT\\ @",
                             "LHA d -n0p C:\\ARC\\BIG.LZH @"},
                        Case{"C:\\ARC\\BIG.ZIP", "PKUNZIP -d C:\\ARC\\BIG.ZIP D:\\OUT\\ @",
                             "PKZIP -d C:\\ARC\\BIG.ZIP @"}}) {
    ForgetLines();
    Open(c.archive);
    std::string message, count, lastName, extractList;
    int step = 0;
    // Each time the keys run out: the message box, the last page, the
    // extraction's press-any-key line.
    console_->SetExhaustedHandler([&] {
      switch (step++) {
        case 0:
          message = Text(23, 11, 37);
          count = Text(16, 3, 4);
          Press({kSpace});
          for (int page = 0; page < 120; ++page) Press({kPgDn});
          Press({kPeriod});
          break;
        case 1:
          lastName = Text(listState.cursorColumn, listState.cursorRow, 8);
          Press({kHome, Letter('u')});
          Type("D:\\OUT");
          Press({kEnter});
          break;
        case 2:
          extractList = ListFile();
          Press({kSpace, kHome, Letter('d'), kEnter, kQuit});
          break;
        default: Press({kQuit}); break;
      }
    });
    RunLoop();
    // 残り 51 ﾌｧｲﾙは表示されません.
    EXPECT_EQ(message, "    \x8E\x63\x82\xE8 51 \xCC\xA7\xB2\xD9\x82\xCD\x95\x5C\x8E\xA6\x82\xB3\x82\xEA\x82\xDC"
                       "\x82\xB9\x82\xF1.    ")
        << c.archive;
    EXPECT_EQ(count, "9999");
    EXPECT_EQ(lastName, "F9998   ");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u) << c.archive;
    EXPECT_EQ(lines[0], c.extract + "C:\\$ZEPRA$\\)ZEPRA(.$$$");
    EXPECT_EQ(lines[1], c.remove + "C:\\$ZEPRA$\\)ZEPRA(.$$$");
    EXPECT_TRUE(extractList == listed) << c.archive;
    EXPECT_TRUE(ListFile() == listed) << c.archive;
  }
}

// A directory entry has no file to view, run or edit.
TEST_F(OperationsTest, ADirectoryEntryIsNotViewed) {
  const std::string crafted = CraftedLzh({"SUB\\", "OK.TXT"});
  Run(crafted, {Letter('v'), kSpace, Letter('e'), kSpace, Letter('d'), kEnter, kQuit});
  EXPECT_EQ(Lines(), std::vector<std::string>{"LHA d -n0p C:\\ARC\\CRAFTED.LZH @C:\\$ZEPRA$\\)ZEPRA(.$$$"});
  EXPECT_EQ(ListFile(), "SUB\\\r\n");
}

TEST_F(OperationsTest, DeleteMarksEveryLevelModifiedAndReadsAgain) {
  const std::string lzh = DataLzh();
  int reads = 0;
  mainLoopHooks.readDirectory = [&](ArchiveKind, const std::string& path) -> std::int16_t {
    ++reads;
    return ReadLzhDirectory(path);
  };
  Run(lzh, {kDown, kDown, Letter('d'), kEnter, kQuit});
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(archiveStack.modified[0], 1);
  EXPECT_EQ(listState.current, 2);
  EXPECT_EQ(archiveStack.savedPosition[0].current, 2);
}

// After a Delete that left a level-0 ZIP empty the file goes and the
// program ends with exit code 1; a read error or a format error box never
// removes it.
TEST_F(OperationsTest, AnArchiveIsRemovedOnlyWhenReadWholeAndEmpty) {
  const std::string zip = DataZip();
  const std::string host = *host_ / "ARC/DATA.ZIP";
  mainLoopHooks.readDirectory = [&](ArchiveKind, const std::string&) -> std::int16_t {
    if (reads_++ == 0) return ReadZipDirectory(zip);
    return 0;
  };
  reads_ = 0;
  EXPECT_EQ(Run(zip, {Letter('d'), kEnter}), 1);
  EXPECT_FALSE(fs::exists(host));

  // Named through a link: the archive goes where it lives, the link stays.
  DataZip();
  const std::string link = *host_ / "ARC/LINK.ZIP";
  fs::create_symlink("DATA.ZIP", link);
  std::string linkDos = zip;
  linkDos.replace(linkDos.find("DATA.ZIP"), 8, "LINK.ZIP");
  reads_ = 0;
  mainLoopHooks.readDirectory = [&](ArchiveKind, const std::string&) -> std::int16_t {
    if (reads_++ == 0) return ReadZipDirectory(zip);
    return 0;
  };
  EXPECT_EQ(Run(linkDos, {Letter('d'), kEnter}), 1);
  EXPECT_FALSE(fs::exists(host));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  fs::remove(link);

  // Not a ZIP after the delete: the box is shown, the file stays.
  DataZip();
  reads_ = 0;
  mainLoopHooks.readDirectory = [&](ArchiveKind, const std::string&) -> std::int16_t {
    if (reads_++ == 0) return ReadZipDirectory(zip);
    if (readerHooks.showErrorBox) readerHooks.showErrorBox(2);
    return 0;
  };
  EXPECT_EQ(Run(zip, {Letter('d'), kEnter, kSpace}), 1);
  EXPECT_TRUE(fs::exists(host));

  // LZH: the archiver's business.
  const std::string lzh = DataLzh();
  reads_ = 0;
  mainLoopHooks.readDirectory = [&](ArchiveKind, const std::string&) -> std::int16_t {
    if (reads_++ == 0) return ReadLzhDirectory(lzh);
    return 0;
  };
  EXPECT_EQ(Run(lzh, {Letter('d'), kEnter}), 1);
  EXPECT_TRUE(fs::exists(*host_ / "ARC/DATA.LZH"));
}

TEST_F(OperationsTest, TheAutomaticDeleteAsksNothingAndUsesN2) {
  const std::string lzh = DataLzh();
  archiveStack = ArchiveStack{};
  archiveStack.levelPath[0] = lzh;
  archiveStack.childEmptied = 1;
  loopState.kind = ArchiveKind::Lzh;
  loopState.extractTool = "LHA ";
  loopState.memberCount = ReadLzhDirectory(lzh);
  listState = ListState{};
  listState.current = 1;
  const LoopStep step = DoOperation(operation::Delete);
  EXPECT_EQ(step.next, LoopStep::NextPass);
  EXPECT_EQ(Lines(), std::vector<std::string>{"LHA d -n2p C:\\ARC\\DATA.LZH @C:\\$ZEPRA$\\)ZEPRA(.$$$"});
  EXPECT_EQ(ListFile(), "B.TXT\r\n");
  EXPECT_EQ(archiveStack.childEmptied, 0);
}

// The list shows a long name cut to 12 bytes; every line names the member
// by its full stored name.
TEST_F(OperationsTest, LongNamesAreNamedInFull) {
  host_->File("src/DOC/averylongname.text", "long\n");
  const std::string lzh = Make("LONG.LZH", "jlha a LONG.LZH DOC/averylongname.text A.TXT");
  const std::string zip = Make("LONG.ZIP", "zip -q LONG.ZIP DOC/averylongname.text A.TXT");
  Run(lzh, {Letter('v'), kSpace, Letter('d'), kEnter, kQuit});
  EXPECT_EQ(Text(4, 5, 12), "AVERYLONGNAM");
  EXPECT_EQ(ListFile(), "DOC\\averylongname.text\r\n");
  Run(zip, {Letter('e'), kEnter, kQuit});
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "LHA e -x0n2m1p C:\\ARC\\LONG.LZH C:\\$ZEPRA$\\ DOC\\averylongname.text ");
  EXPECT_EQ(lines[1], "LHA d -n0p C:\\ARC\\LONG.LZH @C:\\$ZEPRA$\\)ZEPRA(.$$$");
  EXPECT_TRUE(HasLineStartingWith("PKUNZIP -nd C:\\ARC\\LONG.ZIP C:\\$ZEPRA$\\ DOC\\averylongname.text "));
}

// Quiet runs of the PK tools send their output to nul; LHA's do not.
TEST_F(OperationsTest, QuietLinesOfThePkToolsEndInNul) {
  Run(DataLzh(), {Letter('v'), kQuit});
  Run(DataZip(), {Letter('v'), kQuit});
  Run(OldArc(), {Letter('v'), kQuit});
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "LHA e -x0n2m1p C:\\ARC\\DATA.LZH C:\\$ZEPRA$\\ A.TXT ",
                         "PKUNZIP -n C:\\ARC\\DATA.ZIP C:\\$ZEPRA$\\ A.TXT >nul",
                         "PKXARC -n C:\\ARC\\OLD.ARC C:\\$ZEPRA$\\ A.TXT >nul",
                     }));
}

TEST(RefusedNames, ByTheirComponents) {
  for (const char* refused : {"..\\A.TXT", "A\\..\\..\\B", "\\A.TXT", "/etc/passwd", "C:\\A.TXT", "C:A.TXT",
                              "..", "A/../B"}) {
    EXPECT_TRUE(IsRefusedMemberName(refused)) << refused;
  }
  // 95 5C is one character (a trail byte 5Ch is no separator).
  for (const char* kept : {"A.TXT", "DIR\\A.TXT", "..A", "A..", "\x95\x5C.TXT", "\x95\x5C..\\A", "...\\A"}) {
    EXPECT_FALSE(IsRefusedMemberName(kept)) << kept;
  }
}

}  // namespace
}  // namespace zepra::testing

// zepracmd driven through its command lines, on archives made at test time by
// the real jlha, zip and arc, checked with lhasa, unzip and arc themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cmdproc/arc_archive.h"
#include "cmdproc/archive_file.h"
#include "cmdproc/command_line.h"
#include "cmdproc/host_exec.h"
#include "cmdproc/host_files.h"
#include "cmdproc/lzh_archive.h"
#include "cmdproc/member_path.h"
#include "cmdproc/selection.h"
#include "cmdproc/zip_archive.h"
#include "catalog/readers.h"
#include "platform/dos_drives.h"
#include "platform/dos_path.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace zepra::cmd;

namespace {

const std::string kZepracmd = std::string(ZEPRA_BIN_DIR) + "/zepracmd";
const std::string kSjisName = "\x95\x5C.txt";  // 表.txt: trail byte 5Ch
const std::string kSjisHost = "\xE8\xA1\xA8.txt";

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

bool HaveTool(const char* name) { return !FindHostProgram(name).empty(); }

struct Result {
  int status = -1;
  std::string out, err;
};

// A private tree mapped as C: (the root) and D: (its subdirectory d), with
// the work directory C:\$ZEPRA$\ and the archives under C:\ARC\.
class Sandbox {
 public:
  Sandbox() : root_(dir_.path()) {
    fs::create_directories(root_ / "ARC");
    fs::create_directories(root_ / "$ZEPRA$");
    fs::create_directories(root_ / "d");
    fs::create_directories(root_ / "src");
  }
  const fs::path& root() const { return root_; }
  fs::path work() const { return root_ / "$ZEPRA$"; }
  fs::path arc(const std::string& name) const { return root_ / "ARC" / name; }

  // Runs "zepracmd /C line" with host cwd under the sandbox.
  Result Cmd(const std::string& line, const fs::path& cwd = {}, std::vector<std::string> env = {}) const {
    return Host({kZepracmd, "/C", line}, cwd.empty() ? root_ : cwd, std::move(env));
  }
  Result Host(const std::vector<std::string>& argv, const fs::path& cwd, std::vector<std::string> env = {}) const {
    SpawnOptions o;
    o.cwd = cwd.string();
    o.stdoutPath = (root_ / ".out").string();
    o.stderrPath = (root_ / ".err").string();
    o.setEnv = {"ZEPRA_DRIVES=C=" + root_.string() + ";D=" + (root_ / "d").string(), "ZEPRA_CHILD_DRIVES=",
                "LC_ALL=C.UTF-8"};
    o.setEnv.insert(o.setEnv.end(), env.begin(), env.end());
    Result r;
    r.status = Spawn(argv, o).status;
    r.out = ReadText(root_ / ".out");
    r.err = ReadText(root_ / ".err");
    return r;
  }
  // Files in src, then an archive of them made by a host tool there.
  void Src(const std::string& rel, const std::string& text) const { WriteText(root_ / "src" / rel, text); }
  void MakeLzh(const std::string& archive, const std::vector<std::string>& files) const {
    std::vector<std::string> argv{"jlha", "ay", arc(archive).string()};
    argv.insert(argv.end(), files.begin(), files.end());
    ASSERT_EQ(Host(argv, root_ / "src").status, 0);
  }
  void MakeZip(const std::string& archive, const std::vector<std::string>& files) const {
    std::vector<std::string> argv{"zip", "-q", "-nw", "-X", arc(archive).string(), "--"};
    argv.insert(argv.end(), files.begin(), files.end());
    ASSERT_EQ(Host(argv, root_ / "src", {"LC_ALL=C"}).status, 0);
  }
  void MakeArc(const std::string& archive, const std::vector<std::string>& files) const {
    std::vector<std::string> argv{"arc", "a", arc(archive).string()};
    argv.insert(argv.end(), files.begin(), files.end());
    ASSERT_EQ(Host(argv, root_ / "src").status, 0);
  }
  // Member names as the host tools list them.
  std::vector<std::string> LzhNames(const std::string& archive) const {
    Bytes b;
    LzhArchive a;
    std::string error;
    std::vector<std::string> out;
    if (!ReadHostFile(arc(archive).string(), b) || !ParseLzh(b, a, error)) return out;
    for (const LzhMember& m : a.members) out.push_back(m.DosPath());
    return out;
  }
  std::string Listing(const std::vector<std::string>& argv) const { return Host(argv, root_).out; }
  // Every file under the sandbox except the given subtree, with its content.
  std::map<std::string, std::string> Snapshot(const fs::path& except) const {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) {
      if (it->path() == except) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->path().filename() == ".out" || it->path().filename() == ".err") continue;
      out[it->path().string()] = it->is_regular_file() ? ReadText(it->path()) : "<dir>";
    }
    return out;
  }

 private:
  TempDir dir_;
  fs::path root_;
};

#define NEED_TOOLS(...)                                                         \
  for (const char* t : {__VA_ARGS__}) {                                         \
    if (!HaveTool(t)) GTEST_SKIP() << t << " is not installed";                 \
  }

// The raw bytes of each member of an LZH archive, by stored DOS path.
std::map<std::string, Bytes> LzhMemberBytes(const fs::path& archive) {
  Bytes b;
  LzhArchive a;
  std::string error;
  std::map<std::string, Bytes> out;
  if (!ReadHostFile(archive.string(), b) || !ParseLzh(b, a, error)) return out;
  for (const LzhMember& m : a.members) {
    out[m.DosPath()] = ReadRange(*a.source, m.start, m.end);
  }
  return out;
}

// ---------------------------------------------------------------- parsing

TEST(CommandLine, SplitsAtBlanksAndTakesNulOff) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
    bool toNul;
  } cases[] = {
      {"LHA e -x0n2m1p C:\\A.LZH C:\\$ZEPRA$\\ DOC\\README.TXT ", {"LHA", "e", "-x0n2m1p", "C:\\A.LZH", "C:\\$ZEPRA$\\", "DOC\\README.TXT"}, false},
      {"PKXARC -n C:\\A.ARC  C:\\W\\ A.TXT>nul", {"PKXARC", "-n", "C:\\A.ARC", "C:\\W\\", "A.TXT"}, true},
      {"PKZIP -muPr C:\\A.ZIP X >NUL", {"PKZIP", "-muPr", "C:\\A.ZIP", "X"}, true},
      {"PKUNZIP  -d  A.ZIP", {"PKUNZIP", "-d", "A.ZIP"}, false},
      // Blanks inside double quotes stay in the word; the quotes go.
      {"a;PWN \"x y\"", {"a;PWN", "x y"}, false},
      {"LHA e -x0n2m1p \"C:\\MY FILES\\OLD.LZH\" \"D:\\TO GO\\\" \"My Notes 2026.txt\" ",
       {"LHA", "e", "-x0n2m1p", "C:\\MY FILES\\OLD.LZH", "D:\\TO GO\\", "My Notes 2026.txt"}, false},
      {"PKXARC -n A.ARC T:\\0\\ \"IN NER.ARC\">nul", {"PKXARC", "-n", "A.ARC", "T:\\0\\", "IN NER.ARC"}, true},
      {"PKZIP -d A.ZIP \"X>NUL\"", {"PKZIP", "-d", "A.ZIP", "X>NUL"}, false},
      {"A \"\" B a\"b c\"d", {"A", "B", "ab cd"}, false},
      {"A \"open end", {"A", "open end"}, false},
  };
  for (const Case& c : cases) {
    CommandLine cl = SplitCommandLine(c.line);
    EXPECT_EQ(cl.words, c.words) << c.line;
    EXPECT_EQ(cl.toNul, c.toNul) << c.line;
  }
}

// One row is one member: an exact name takes its member alone, a loose one
// takes the only member it matches, never several.
TEST(CommandLine, ANameTakesOneMemberNeverItsCaseTwin) {
  const std::vector<std::string> members = {"README", "readme", "DOC\\Guide.txt", "x.txt"};
  struct Case {
    std::string pattern;
    std::vector<bool> picked;
    bool reported;  // ReportUnused complains
  } cases[] = {
      {"README", {true, false, false, false}, false},
      {"readme", {false, true, false, false}, false},
      {"ReadMe", {false, false, false, false}, true},  // two loose matches, no exact one
      {"doc\\guide.TXT", {false, false, true, false}, false},
      {"X.TXT", {false, false, false, true}, false},
      {"R*", {true, true, false, false}, false},
      {"NONE", {false, false, false, false}, true},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> patterns{c.pattern};
    PatternUse use(patterns);
    const std::vector<bool> picked = use.Pick(
        members.size(), [&](std::size_t i, const std::string& p) { return MatchesMember(members[i], p, true); },
        [&](std::size_t i, const std::string& p) { return NamesExactly(members[i], p, true); });
    EXPECT_EQ(picked, c.picked) << c.pattern;
    EXPECT_EQ(use.ReportUnused("T"), !c.reported) << c.pattern;
  }
}

TEST(CommandLine, NamesMatchWithoutAsciiCaseAndKeepDoubleByteCharacters) {
  EXPECT_TRUE(MatchesMember("doc\\readme.txt", "DOC\\README.TXT", true));
  EXPECT_TRUE(MatchesMember("doc\\readme.txt", "*.*", true));
  EXPECT_TRUE(MatchesMember("doc\\readme.txt", "README.TXT", false));
  EXPECT_FALSE(MatchesMember("doc\\readme.txt", "README.TXT", true));
  EXPECT_TRUE(MatchesMember(kSjisName, "\x95\x5C.TXT", true));
  // 83h 41h (ア) and 83h 61h (ャ) differ only in a trail byte that looks
  // like a letter: never folded.
  EXPECT_FALSE(MatchesMember("\x83\x41.txt", "\x83\x61.txt", true));
  EXPECT_EQ(ProgramName("c:\\tools\\pkzip.exe"), "PKZIP");
}

TEST(MemberPaths, RefusesNamesThatLeaveTheDestination) {
  struct Case {
    std::string stored;
    bool ff;
    bool refused;
  } cases[] = {
      {"doc/readme.txt", false, false}, {"/etc/passwd", false, true}, {"..\\x", false, true},
      {"a/../../x", false, true},       {"C:\\x", false, true},       {"\xFFtmp\xFF", true, true},
      {kSjisName, false, false},        {"\x95\x5C\\x", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(!RefusalReason(SplitMemberPath(c.stored, c.ff)).empty(), c.refused) << c.stored;
  // The trail byte 5Ch stays inside its character.
  EXPECT_EQ(SplitMemberPath(kSjisName).components.size(), 1u);
  EXPECT_FALSE(EndsWithSeparator("\x95\x5C"));
  EXPECT_TRUE(IsDestinationWord("D:"));
}

// ------------------------------------------------- the example lines

TEST(ExampleLines, ViewExtractsTheCurrentMemberWithoutItsDirectory) {
  NEED_TOOLS("jlha", "lhasa");
  Sandbox s;
  s.Src("DOC/README.TXT", "read me\n");
  s.Src("A.TXT", "a\n");
  s.MakeLzh("DATA.LZH", {"DOC/README.TXT", "A.TXT"});
  Result r = s.Cmd("LHA e -x0n2m1p C:\\ARC\\DATA.LZH C:\\$ZEPRA$\\ DOC\\README.TXT ");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(s.work() / "README.TXT"), "read me\n");
  EXPECT_FALSE(fs::exists(s.work() / "DOC"));
  EXPECT_FALSE(fs::exists(s.work() / "A.TXT"));
}

TEST(ExampleLines, DeleteTwoTaggedOfFiveThroughTheListFile) {
  NEED_TOOLS("jlha", "lhasa");
  Sandbox s;
  std::vector<std::string> names{"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"};
  for (const std::string& n : names) s.Src(n, n + " content\n");
  s.MakeLzh("DATA.LZH", names);
  auto before = LzhMemberBytes(s.arc("DATA.LZH"));
  WriteText(s.work() / ")ZEPRA(.$$$", "B.TXT\r\nD.TXT\r\n");
  Result r = s.Cmd("LHA d -n0p C:\\ARC\\DATA.LZH @C:\\$ZEPRA$\\)ZEPRA(.$$$");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string listing = s.Listing({"lhasa", "l", s.arc("DATA.LZH").string()});
  EXPECT_NE(listing.find("3 files"), std::string::npos) << listing;
  auto after = LzhMemberBytes(s.arc("DATA.LZH"));
  ASSERT_EQ(after.size(), 3u);
  for (const auto& [name, bytes] : after) EXPECT_EQ(bytes, before[name]) << name;
  EXPECT_FALSE(after.count("B.TXT") || after.count("D.TXT"));
}

TEST(ExampleLines, ExtractAllOfAZipToADirectory) {
  NEED_TOOLS("zip", "unzip");
  Sandbox s;
  s.Src("doc/readme.txt", "zip read me\n");
  s.Src("top.txt", "top\n");
  s.MakeZip("DATA.ZIP", {"doc/readme.txt", "top.txt"});
  Result r = s.Cmd("PKUNZIP -d C:\\ARC\\DATA.ZIP D:\\OUT\\ *.*");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(s.root() / "d/OUT/doc/readme.txt"), "zip read me\n");
  EXPECT_EQ(ReadText(s.root() / "d/OUT/top.txt"), "top\n");
}

TEST(ExampleLines, DeleteTheCurrentMemberOfAnArcArchive) {
  NEED_TOOLS("arc");
  Sandbox s;
  s.Src("A.TXT", "aaa\n");
  s.Src("B.TXT", "bbb\n");
  s.MakeArc("OLD.ARC", {"A.TXT", "B.TXT"});
  Result r = s.Cmd("PKARC -d C:\\ARC\\OLD.ARC A.TXT ");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string listing = s.Listing({"arc", "l", s.arc("OLD.ARC").string()});
  EXPECT_EQ(listing.find("A.TXT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("B.TXT"), std::string::npos) << listing;
}

// ------------------------------------------------- every option string

class LzhOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("jlha") || !HaveTool("lhasa")) GTEST_SKIP() << "jlha or lhasa is not installed";
    s.Src("DOC/README.TXT", "read me\n");
    s.Src("A.TXT", "a\n");
    s.Src("B.TXT", "b\n");
    s.MakeLzh("DATA.LZH", {"DOC/README.TXT", "A.TXT", "B.TXT"});
  }
  Sandbox s;
};

TEST_F(LzhOptions, ExtractionOptions) {
  struct Case {
    std::string line;
    std::vector<std::string> expected;  // files under the sandbox
  } cases[] = {
      {"LHA e -x1n2m1p C:\\ARC\\DATA.LZH C:\\$ZEPRA$\\ DOC\\README.TXT ", {"$ZEPRA$/DOC/README.TXT"}},
      {"LHA e -m0x1 C:\\ARC\\DATA.LZH D:\\OUT\\ *.*", {"d/OUT/DOC/README.TXT", "d/OUT/A.TXT", "d/OUT/B.TXT"}},
      {"LHA e -m0x1p C:\\ARC\\DATA.LZH D:\\LIST\\ @C:\\$ZEPRA$\\)ZEPRA(.$$$", {"d/LIST/DOC/README.TXT", "d/LIST/B.TXT"}},
      // A bare drive: its current directory (D:\ here).
      {"LFD e -m0x1p C:\\ARC\\DATA.LZH D: a.txt", {"d/A.TXT"}},
  };
  WriteText(s.work() / ")ZEPRA(.$$$", "DOC\\README.TXT\r\nb.txt\r\n");
  for (const Case& c : cases) {
    Result r = s.Cmd(c.line);
    EXPECT_EQ(r.status, 0) << c.line << "\n" << r.err;
    for (const std::string& f : c.expected) EXPECT_TRUE(fs::exists(s.root() / f)) << c.line << ": " << f;
  }
  EXPECT_FALSE(fs::exists(s.root() / "d/LIST/A.TXT"));
  // An existing file: -m1 replaces it without asking; without it LHA
  // asked, and with no terminal to ask on the file is kept, and said to be.
  WriteText(s.root() / "d/OUT/A.TXT", "old\n");
  Result kept = s.Cmd("LHA e -m0x1 C:\\ARC\\DATA.LZH D:\\OUT\\ *.*");
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(ReadText(s.root() / "d/OUT/A.TXT"), "old\n");
  EXPECT_NE(kept.err.find("A.TXT: exists; kept"), std::string::npos) << kept.err;
  EXPECT_EQ(s.Cmd("LHA e -m1x1 C:\\ARC\\DATA.LZH D:\\OUT\\ *.*").status, 0);
  EXPECT_EQ(ReadText(s.root() / "d/OUT/A.TXT"), "a\n");
}

TEST_F(LzhOptions, DeleteOptions) {
  struct Case {
    std::string line;
    std::vector<std::string> left;
  } cases[] = {
      {"LHA d -n2 C:\\ARC\\DATA.LZH a.txt", {"DOC\\README.TXT", "B.TXT"}},
      {"LHA d -n2p C:\\ARC\\DATA.LZH @C:\\$ZEPRA$\\)ZEPRA(.$$$", {"B.TXT"}},
  };
  WriteText(s.work() / ")ZEPRA(.$$$", "DOC\\README.TXT\r\n");
  for (const Case& c : cases) {
    EXPECT_EQ(s.Cmd(c.line).status, 0) << c.line;
    EXPECT_EQ(s.LzhNames("DATA.LZH"), c.left) << c.line;
  }
  EXPECT_NE(s.Cmd("LHA d -n0p C:\\ARC\\DATA.LZH NONE.TXT").status, 0);
  // Deleting everything: LHA removes the emptied archive.
  EXPECT_EQ(s.Cmd("LHA d -n0 C:\\ARC\\DATA.LZH *.*").status, 0);
  EXPECT_FALSE(fs::exists(s.arc("DATA.LZH")));
}

TEST_F(LzhOptions, SelfExtractingArchiveBesideTheArchive) {
  Result r = s.Cmd("LHA s -n2m1r2x1 C:\\ARC\\DATA.LZH *.*");
  ASSERT_EQ(r.status, 0) << r.err;
  fs::path exe = s.arc("DATA.EXE");
  ASSERT_TRUE(fs::exists(exe));
  // The kernel starts it as a script, from any shell or none.
  EXPECT_EQ(ReadText(exe).substr(0, 10), "#!/bin/sh\n");
  EXPECT_TRUE((fs::status(exe).permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_EQ(s.LzhNames("DATA.EXE"), s.LzhNames("DATA.LZH"));
  zepra::dos::SetDriveMap("C=" + s.root().string());
  zepra::MemberTable table;
  EXPECT_EQ(zepra::ReadLzhDirectory("C:\\ARC\\DATA.EXE", table), 3);
  // Run here, it unpacks itself into its current directory.
  fs::path there = s.root() / "d/SFX";
  fs::create_directories(there);
  Result run = s.Host({exe.string()}, there);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadText(there / "DOC/README.TXT"), "read me\n");
  EXPECT_EQ(ReadText(there / "B.TXT"), "b\n");
  // Renamed to anything and run in a directory on no drive of the map: its
  // name is data to the script, and it unpacks there.
  TempDir elsewhere;
  fs::path odd = elsewhere.path() / "-my $(touch PWNED) 'x`id`.EXE";
  fs::copy_file(exe, odd);
  run = s.Host({odd.string()}, elsewhere.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadText(elsewhere.path() / "DOC/README.TXT"), "read me\n");
  EXPECT_FALSE(fs::exists(elsewhere.path() / "PWNED"));
}

TEST_F(LzhOptions, MoveBackKeepsStoredNamesAndOtherMembers) {
  auto before = LzhMemberBytes(s.arc("DATA.LZH"));
  ASSERT_EQ(s.Cmd("LHA e -x1n2m1p C:\\ARC\\DATA.LZH C:\\$ZEPRA$\\ DOC\\README.TXT ").status, 0);
  WriteText(s.work() / "DOC/README.TXT", "changed and longer than before\n");
  WriteText(s.work() / "NEW.TXT", "brand new\n");
  Result r = s.Cmd("LHA m -n2x1r2 C:\\ARC\\DATA.LZH DOC\\README.TXT NEW.TXT", s.work());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(s.work() / "DOC/README.TXT"));
  EXPECT_FALSE(fs::exists(s.work() / "NEW.TXT"));
  auto after = LzhMemberBytes(s.arc("DATA.LZH"));
  EXPECT_EQ(after["A.TXT"], before["A.TXT"]);
  EXPECT_EQ(after["B.TXT"], before["B.TXT"]);
  EXPECT_EQ(s.LzhNames("DATA.LZH"), (std::vector<std::string>{"DOC\\README.TXT", "A.TXT", "B.TXT", "NEW.TXT"}));
  ASSERT_EQ(s.Cmd("LHA e -m0x1 C:\\ARC\\DATA.LZH D:\\CHECK\\ *.*").status, 0);
  EXPECT_EQ(ReadText(s.root() / "d/CHECK/DOC/README.TXT"), "changed and longer than before\n");
  EXPECT_EQ(ReadText(s.root() / "d/CHECK/NEW.TXT"), "brand new\n");
  EXPECT_EQ(s.Host({"lhasa", "t", s.arc("DATA.LZH").string()}, s.root()).status, 0);
}

TEST_F(LzhOptions, AnArchiveReachedThroughALinkIsChangedWhereItLies) {
  fs::create_symlink("DATA.LZH", s.arc("LINK.LZH"));
  Result r = s.Cmd("LHA d -n0p C:\\ARC\\LINK.LZH A.TXT");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(s.arc("LINK.LZH")));
  EXPECT_EQ(s.LzhNames("DATA.LZH"), (std::vector<std::string>{"DOC\\README.TXT", "B.TXT"}));
}

// Options come before the archive; a name after it that begins with '-' is
// a member, so Run, View and Edit take that member alone and the edit comes
// back.
TEST(Names, AMemberWhoseNameBeginsWithADashIsAName) {
  Sandbox s;
  s.Src("-x.txt", "dash\n");
  s.Src("B.TXT", "b\n");
  struct Case {
    std::vector<const char*> tools;
    std::string archive;
    std::string extract;   // into the work directory
    std::string moveBack;  // run there
  } cases[] = {
      {{"jlha", "lhasa"}, "D.LZH", "LHA e -x1n2m1p C:\\ARC\\D.LZH C:\\$ZEPRA$\\ -x.txt ",
       "LHA m -n2x1r2 C:\\ARC\\D.LZH  -x.txt "},
      {{"zip", "unzip"}, "D.ZIP", "PKUNZIP -nd C:\\ARC\\D.ZIP C:\\$ZEPRA$\\ -x.txt>nul", "PKZIP -muPr C:\\ARC\\D.ZIP  -x.txt >nul"},
      {{"arc", "nomarch"}, "D.ARC", "PKXARC -n C:\\ARC\\D.ARC C:\\$ZEPRA$\\ -X.TXT>nul",
       "PKARC -mu C:\\ARC\\D.ARC  C:\\$ZEPRA$\\-X.TXT >nul"},
  };
  for (const Case& c : cases) {
    if (!std::all_of(c.tools.begin(), c.tools.end(), HaveTool)) continue;
    if (c.archive.ends_with("LZH")) s.MakeLzh(c.archive, {"./-x.txt", "B.TXT"});
    if (c.archive.ends_with("ZIP")) s.MakeZip(c.archive, {"-x.txt", "B.TXT"});
    if (c.archive.ends_with("ARC")) s.MakeArc(c.archive, {"./-x.txt", "B.TXT"});
    Result r = s.Cmd(c.extract);
    EXPECT_EQ(r.status, 0) << c.extract << "\n" << r.err;
    fs::path copy = fs::exists(s.work() / "-X.TXT") ? s.work() / "-X.TXT" : s.work() / "-x.txt";
    EXPECT_EQ(ReadText(copy), "dash\n") << c.extract;
    EXPECT_FALSE(fs::exists(s.work() / "B.TXT") || fs::exists(s.work() / "b.txt")) << c.extract;
    WriteText(copy, "dash, edited\n");
    r = s.Cmd(c.moveBack, s.work());
    EXPECT_EQ(r.status, 0) << c.moveBack << "\n" << r.err;
    EXPECT_FALSE(fs::exists(copy)) << c.moveBack;
    ASSERT_EQ(s.Cmd(c.extract).status, 0);
    EXPECT_EQ(ReadText(copy), "dash, edited\n") << c.moveBack;
    fs::remove(copy);
  }
}

TEST(ZipOptions, RunEditAndMoveBackLines) {
  NEED_TOOLS("zip", "unzip");
  Sandbox s;
  s.Src("doc/readme.txt", "zip read me\n");
  s.Src("a.txt", "a\n");
  s.Src("b.txt", "b\n");
  s.MakeZip("DATA.ZIP", {"doc/readme.txt", "a.txt", "b.txt"});
  // View/Run: -n, without directories, quiet.
  Result r = s.Cmd("PKUNZIP -n C:\\ARC\\DATA.ZIP C:\\$ZEPRA$\\ DOC\\README.TXT>nul");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadText(s.work() / "readme.txt"), "zip read me\n");
  // Edit: -nd keeps the directory; then the move-back from the work directory.
  ASSERT_EQ(s.Cmd("PKUNZIP -nd C:\\ARC\\DATA.ZIP C:\\$ZEPRA$\\ DOC\\README.TXT >nul").status, 0);
  WriteText(s.work() / "doc/readme.txt", "edited\n");
  r = s.Cmd("PKZIP -muPr C:\\ARC\\DATA.ZIP DOC\\README.TXT >nul", s.work());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(s.work() / "doc/readme.txt"));
  EXPECT_EQ(s.Listing({"unzip", "-Z1", s.arc("DATA.ZIP").string()}), "doc/readme.txt\na.txt\nb.txt\n");
  EXPECT_EQ(s.Listing({"unzip", "-p", s.arc("DATA.ZIP").string(), "doc/readme.txt"}), "edited\n");
  // Delete with -d.
  EXPECT_EQ(s.Cmd("PKZIP -d C:\\ARC\\DATA.ZIP A.TXT ").status, 0);
  EXPECT_EQ(s.Listing({"unzip", "-Z1", s.arc("DATA.ZIP").string()}), "doc/readme.txt\nb.txt\n");
}

// Run and View name the member by stored directory and name: the member at
// the top, never a namesake below it that would overwrite it.
TEST(ZipOptions, AMemberIsNamedByItsStoredDirectoryAndName) {
  NEED_TOOLS("zip", "unzip");
  Sandbox s;
  s.Src("A.TXT", "top\n");
  s.Src("SUB/A.TXT", "sub\n");
  s.MakeZip("DUP.ZIP", {"A.TXT", "SUB/A.TXT"});
  struct Case {
    std::string line;
    std::map<std::string, std::string> files;  // under d/
  } cases[] = {
      {"PKUNZIP -n C:\\ARC\\DUP.ZIP D:\\V1\\ A.TXT>nul", {{"V1/A.TXT", "top\n"}}},
      {"PKUNZIP -n C:\\ARC\\DUP.ZIP D:\\V2\\ SUB\\A.TXT>nul", {{"V2/A.TXT", "sub\n"}}},
      {"PKUNZIP -nd C:\\ARC\\DUP.ZIP D:\\E\\ a.txt>nul", {{"E/A.TXT", "top\n"}}},
      {"PKUNZIP -d C:\\ARC\\DUP.ZIP D:\\ALL\\ *.*", {{"ALL/A.TXT", "top\n"}, {"ALL/SUB/A.TXT", "sub\n"}}},
  };
  for (const Case& c : cases) {
    Result r = s.Cmd(c.line);
    EXPECT_EQ(r.status, 0) << c.line << "\n" << r.err;
    for (const auto& [file, text] : c.files) EXPECT_EQ(ReadText(s.root() / "d" / file), text) << c.line << ": " << file;
  }
  EXPECT_FALSE(fs::exists(s.root() / "d/E/SUB"));
}

TEST(ArcOptions, ExtractDeleteAndMoveBackLines) {
  NEED_TOOLS("arc", "nomarch");
  Sandbox s;
  s.Src("A.TXT", "arc a\n");
  s.Src("B.TXT", "arc b\n");
  s.MakeArc("OLD.ARC", {"A.TXT", "B.TXT"});
  // Extract: a single blank as options, so two blanks after the tool.
  Result r = s.Cmd("PKXARC  C:\\ARC\\OLD.ARC D:\\OUT\\ *.*");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(s.root() / "d/OUT/A.TXT"), "arc a\n");
  EXPECT_EQ(ReadText(s.root() / "d/OUT/B.TXT"), "arc b\n");
  EXPECT_EQ(s.Cmd("PKUNPAK -n C:\\ARC\\OLD.ARC C:\\$ZEPRA$\\ a.txt >nul").status, 0);
  EXPECT_EQ(ReadText(s.work() / "A.TXT"), "arc a\n");
  // Edit move-back: full paths of the copies.
  WriteText(s.work() / "A.TXT", "arc a, edited\n");
  r = s.Cmd("PKARC -mu C:\\ARC\\OLD.ARC  C:\\$ZEPRA$\\A.TXT >nul");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(s.work() / "A.TXT"));
  ASSERT_EQ(s.Cmd("PKXARC  C:\\ARC\\OLD.ARC D:\\CHECK\\ A.TXT").status, 0);
  EXPECT_EQ(ReadText(s.root() / "d/CHECK/A.TXT"), "arc a, edited\n");
  // Write-back of a nested level: "mu" without a dash, from the level's directory.
  fs::path level = s.work() / "0";
  WriteText(level / "C.TXT", "nested\n");
  r = s.Cmd("PKPAK mu C:\\ARC\\OLD.ARC C.TXT>nul", level);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string listing = s.Listing({"arc", "l", s.arc("OLD.ARC").string()});
  for (const char* n : {"A.TXT", "B.TXT", "C.TXT"}) EXPECT_NE(listing.find(n), std::string::npos) << listing;
  EXPECT_EQ(s.Host({"arc", "t", s.arc("OLD.ARC").string()}, s.root()).status, 0);
  EXPECT_EQ(s.Cmd("PKPAK -d C:\\ARC\\OLD.ARC B.TXT").status, 0);
  EXPECT_EQ(s.Listing({"arc", "l", s.arc("OLD.ARC").string()}).find("B.TXT"), std::string::npos);
}

// The move-back of an edit (-mu): a member stamped later than the edit (an
// archive made in another time zone) still takes the edited copy, and an
// untouched copy leaves the archive byte for byte as it was.
TEST(MoveBack, AnEditReachesAMemberStampedInTheFuture) {
  struct Case {
    std::vector<const char*> tools;
    std::string archive, extract, moveBack, print;
  } cases[] = {
      {{"zip", "unzip"}, "F.ZIP", "PKUNZIP -nd C:\\ARC\\F.ZIP C:\\$ZEPRA$\\ F.TXT >nul", "PKZIP -muPr C:\\ARC\\F.ZIP  F.TXT >nul",
       "unzip"},
      {{"arc", "nomarch"}, "F.ARC", "PKXARC -n C:\\ARC\\F.ARC C:\\$ZEPRA$\\ F.TXT >nul",
       "PKARC -mu C:\\ARC\\F.ARC  C:\\$ZEPRA$\\F.TXT >nul", "nomarch"},
  };
  for (const Case& c : cases) {
    if (!std::all_of(c.tools.begin(), c.tools.end(), HaveTool)) continue;
    Sandbox s;
    s.Src("F.TXT", "original\n");
    fs::last_write_time(s.root() / "src/F.TXT", fs::file_time_type::clock::now() + std::chrono::hours(30));
    if (c.archive.ends_with("ZIP")) s.MakeZip(c.archive, {"F.TXT"});
    if (c.archive.ends_with("ARC")) s.MakeArc(c.archive, {"F.TXT"});
    std::string before = ReadText(s.arc(c.archive));
    ASSERT_EQ(s.Cmd(c.extract).status, 0) << c.extract;
    EXPECT_EQ(s.Cmd(c.moveBack, s.work()).status, 0) << c.moveBack;
    EXPECT_EQ(ReadText(s.arc(c.archive)), before) << c.moveBack << ": an untouched copy";
    fs::remove(s.work() / "F.TXT");
    ASSERT_EQ(s.Cmd(c.extract).status, 0) << c.extract;
    WriteText(s.work() / "F.TXT", "edited\n");
    Result r = s.Cmd(c.moveBack, s.work());
    EXPECT_EQ(r.status, 0) << c.moveBack << "\n" << r.err;
    EXPECT_FALSE(fs::exists(s.work() / "F.TXT")) << c.moveBack;
    std::vector<std::string> print = c.print == "unzip" ? std::vector<std::string>{"unzip", "-p", s.arc(c.archive).string()}
                                                        : std::vector<std::string>{"nomarch", "-p", s.arc(c.archive).string()};
    EXPECT_EQ(s.Listing(print), "edited\n") << c.moveBack;
  }
}

// ------------------------------------------------- Shift-JIS names

TEST(ShiftJis, LzhRoundTripKeepsEveryOtherMemberByteForByte) {
  NEED_TOOLS("jlha", "lhasa");
  Sandbox s;
  s.Src(kSjisHost, "sjis original\n");
  s.Src("A.TXT", "a\n");
  s.Src("DOC/README.TXT", "r\n");
  s.MakeLzh("J.LZH", {"A.TXT", kSjisHost, "DOC/README.TXT"});
  auto before = LzhMemberBytes(s.arc("J.LZH"));
  ASSERT_TRUE(before.count(kSjisName)) << "jlha did not store the Shift-JIS name";
  // The program sends the name upper-cased.
  const std::string typed = "\x95\x5C.TXT";
  Result r = s.Cmd("LHA e -x1n2m1p C:\\ARC\\J.LZH C:\\$ZEPRA$\\ " + typed + " ");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(ReadText(s.work() / kSjisHost), "sjis original\n");
  WriteText(s.work() / kSjisHost, "sjis changed\n");
  r = s.Cmd("LHA m -n2x1r2 C:\\ARC\\J.LZH " + typed, s.work());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(s.work() / kSjisHost));
  auto after = LzhMemberBytes(s.arc("J.LZH"));
  EXPECT_EQ(s.LzhNames("J.LZH"), (std::vector<std::string>{"A.TXT", kSjisName, "DOC\\README.TXT"}));
  EXPECT_EQ(after["A.TXT"], before["A.TXT"]);
  EXPECT_EQ(after["DOC\\README.TXT"], before["DOC\\README.TXT"]);
  EXPECT_NE(after[kSjisName], before[kSjisName]);
  // Extracted again, under its host name, with the new content.
  ASSERT_EQ(s.Cmd("LHA e -m0x1 C:\\ARC\\J.LZH D:\\OUT\\ *.*").status, 0);
  EXPECT_EQ(ReadText(s.root() / "d/OUT" / kSjisHost), "sjis changed\n");
  // Deleting another member leaves its bytes alone too.
  ASSERT_EQ(s.Cmd("LHA d -n0p C:\\ARC\\J.LZH A.TXT").status, 0);
  auto last = LzhMemberBytes(s.arc("J.LZH"));
  EXPECT_EQ(last[kSjisName], after[kSjisName]);
  EXPECT_EQ(s.Host({"lhasa", "t", s.arc("J.LZH").string()}, s.root()).status, 0);
}

TEST(ShiftJis, ZipRoundTripKeepsTheStoredName) {
  NEED_TOOLS("zip", "unzip");
  Sandbox s;
  s.Src(kSjisName, "zip sjis\n");  // the raw code page 932 name on the host
  s.Src("a.txt", "a\n");
  s.MakeZip("J.ZIP", {"a.txt", kSjisName});
  ASSERT_EQ(s.Cmd("PKUNZIP -nd C:\\ARC\\J.ZIP C:\\$ZEPRA$\\ \x95\x5C.TXT >nul").status, 0);
  ASSERT_EQ(ReadText(s.work() / kSjisHost), "zip sjis\n");
  WriteText(s.work() / kSjisHost, "zip sjis changed\n");
  ASSERT_EQ(s.Cmd("PKZIP -muPr C:\\ARC\\J.ZIP \x95\x5C.TXT >nul", s.work()).status, 0);
  Bytes b;
  ZipArchive zip;
  std::string error;
  ASSERT_TRUE(ReadHostFile(s.arc("J.ZIP").string(), b) && ParseZip(b, zip, error)) << error;
  ASSERT_EQ(zip.entries.size(), 2u);
  EXPECT_EQ(zip.entries[0].name, "a.txt");
  EXPECT_EQ(zip.entries[1].name, kSjisName);
  EXPECT_EQ(s.Host({"unzip", "-p", s.arc("J.ZIP").string()}, s.root(), {"LC_ALL=C"}).out, "a\nzip sjis changed\n");
}

// ------------------------------------------------- safety

TEST(Safety, RegressionArchivesWriteNothingOutsideTheDestination) {
  fs::path corpus = fs::path(ZEPRA_CORPUS_DIR) / "lzh/regression";
  if (!fs::exists(corpus)) GTEST_SKIP() << "corpus not found at " << corpus;
  bool absoluteExisted = fs::exists("/tmp/absolute_path.txt");
  for (const char* name : {"abspath.lzh", "dotdot.lzh", "symlink1.lzh", "symlink2.lzh", "symlink3.lzh"}) {
    Sandbox s;
    fs::copy_file(corpus / name, s.arc("R.LZH"));
    fs::path dest = s.root() / "d/OUT";
    fs::create_directories(dest);
    auto before = s.Snapshot(dest);
    Result r = s.Cmd("LHA e -m0x1 C:\\ARC\\R.LZH D:\\OUT\\ *.*");
    EXPECT_NE(r.status, 0) << name << ": a refusal is a failure";
    EXPECT_NE(r.err.find("refused"), std::string::npos) << name << ": " << r.err;
    EXPECT_EQ(s.Snapshot(dest), before) << name;
    for (auto it = fs::recursive_directory_iterator(dest); it != fs::recursive_directory_iterator(); ++it) {
      EXPECT_FALSE(it->is_symlink()) << name << ": " << it->path();
    }
    // Made self-extracting and run there, it keeps to the same bounds.
    ASSERT_EQ(s.Cmd("LHA s -n2m1r2x1 C:\\ARC\\R.LZH *.*").status, 0) << name;
    fs::path here = s.root() / "d/SFX";
    fs::create_directories(here);
    auto beforeRun = s.Snapshot(here);
    r = s.Host({s.arc("R.EXE").string()}, here);
    EXPECT_NE(r.status, 0) << name;
    EXPECT_NE(r.err.find("refused"), std::string::npos) << name << ": " << r.err;
    EXPECT_EQ(s.Snapshot(here), beforeRun) << name;
    for (auto it = fs::recursive_directory_iterator(here); it != fs::recursive_directory_iterator(); ++it) {
      EXPECT_FALSE(it->is_symlink()) << name << ": " << it->path();
    }
  }
  EXPECT_EQ(fs::exists("/tmp/absolute_path.txt"), absoluteExisted);
}

TEST(Safety, AMemberNamedWithASemicolonNeverRunsAnything) {
  NEED_TOOLS("zip", "jlha");
  Sandbox s;
  fs::path bin = s.root() / "bin";
  fs::path marker = s.root() / "PWNED";
  WriteText(bin / "PWN", "#!/bin/sh\necho pwned > '" + marker.string() + "'\n");
  fs::permissions(bin / "PWN", fs::perms::owner_all);
  std::string path = "PATH=" + bin.string() + ":" + std::getenv("PATH");
  s.Src("a;PWN", "harmless\n");
  s.MakeZip("P.ZIP", {"a;PWN"});
  s.MakeLzh("P.LZH", {"a;PWN"});
  const std::vector<std::string> lines = {
      "PKUNZIP -n C:\\ARC\\P.ZIP C:\\$ZEPRA$\\ a;PWN>nul",
      "PKUNZIP -d C:\\ARC\\P.ZIP D:\\OUT\\ a;PWN",
      "LHA e -x0n2m1p C:\\ARC\\P.LZH C:\\$ZEPRA$\\ a;PWN ",
      "PKZIP -muPr C:\\ARC\\P.ZIP a;PWN >nul",
      "LHA m -n2x1r2 C:\\ARC\\P.LZH a;PWN",
      "PKZIP -d C:\\ARC\\P.ZIP a;PWN ",
  };
  for (const std::string& line : lines) {
    WriteText(s.work() / "a;PWN", "harmless\n");
    Result r = s.Cmd(line, s.work(), {path});
    EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
    EXPECT_FALSE(fs::exists(marker)) << line;
  }
  EXPECT_EQ(ReadText(s.root() / "d/OUT/a;PWN"), "harmless\n");
}

TEST(Safety, AMissingHostToolNamesItsPackage) {
  Sandbox s;
  WriteText(s.arc("X.ZIP"), "");
  WriteText(s.work() / "A.TXT", "a\n");
  Result r = s.Cmd("PKZIP -muPr C:\\ARC\\X.ZIP A.TXT", s.work(), {"PATH=" + (s.root() / "nothing").string()});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("Debian package zip"), std::string::npos) << r.err;
  r = s.Cmd("LHA m -n2x1r2 C:\\ARC\\X.LZH A.TXT", s.work(), {"PATH=" + (s.root() / "nothing").string()});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("jlha-utils"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(s.work() / "A.TXT"));
}

// Links planted in the destination or beside the archive, under every name
// the stand-ins write before renaming, are never written through.
TEST(Safety, NoWriteFollowsALinkLeftBesideTheTarget) {
  struct Case {
    std::vector<const char*> tools;
    std::string archive;
    std::string line;
    std::string link;  // under the sandbox root
  } cases[] = {
      {{"jlha"}, "S.LZH", "LHA e -m0x1 C:\\ARC\\S.LZH D:\\OUT\\ *.*", "d/OUT/A.TXT.zepracmd-part"},
      {{"zip"}, "S.ZIP", "PKUNZIP -d C:\\ARC\\S.ZIP D:\\OUT\\ *.*", "d/OUT/A.TXT.zepracmd-part"},
      {{"arc", "nomarch"}, "S.ARC", "PKXARC  C:\\ARC\\S.ARC D:\\OUT\\ *.*", "d/OUT/A.TXT.zepracmd-part"},
      {{"jlha"}, "S.LZH", "LHA d -n0p C:\\ARC\\S.LZH B.TXT", "ARC/S.LZH.zepracmd-new"},
      {{"arc"}, "S.ARC", "PKARC -d C:\\ARC\\S.ARC B.TXT", "ARC/S.ARC.zepracmd-new"},
  };
  for (const Case& c : cases) {
    if (!std::all_of(c.tools.begin(), c.tools.end(), HaveTool)) continue;
    Sandbox s;
    s.Src("A.TXT", "member a\n");
    s.Src("B.TXT", "member b\n");
    if (c.archive.ends_with("LZH")) s.MakeLzh(c.archive, {"A.TXT", "B.TXT"});
    if (c.archive.ends_with("ZIP")) s.MakeZip(c.archive, {"A.TXT", "B.TXT"});
    if (c.archive.ends_with("ARC")) s.MakeArc(c.archive, {"A.TXT", "B.TXT"});
    TempDir outside;
    fs::path victim = outside.path() / "victim";
    WriteText(victim, "untouched\n");
    fs::create_directories((s.root() / c.link).parent_path());
    fs::create_symlink(victim, s.root() / c.link);
    Result r = s.Cmd(c.line);
    EXPECT_EQ(r.status, 0) << c.line << "\n" << r.err;
    EXPECT_EQ(ReadText(victim), "untouched\n") << c.line;
    if (c.line.find("D:\\OUT") != std::string::npos) {
      EXPECT_FALSE(fs::is_symlink(s.root() / "d/OUT/A.TXT")) << c.line;
      EXPECT_EQ(ReadText(s.root() / "d/OUT/A.TXT"), "member a\n") << c.line;
    }
  }
}

// Links the user left in the destination: a linked directory on a member's
// way is refused, a link in a member's place is replaced, never followed.
TEST(Safety, LinksInTheDestinationAreNeverFollowed) {
  NEED_TOOLS("jlha");
  Sandbox s;
  s.Src("DOC/README.TXT", "read me\n");
  s.Src("A.TXT", "a\n");
  s.MakeLzh("L.LZH", {"DOC/README.TXT", "A.TXT"});
  TempDir outside;
  WriteText(outside.path() / "victim", "untouched\n");
  fs::path dest = s.root() / "d/OUT";
  fs::create_directories(dest);
  fs::create_directory_symlink(outside.path(), dest / "doc");
  fs::create_symlink(outside.path() / "victim", dest / "A.TXT");
  Result r = s.Cmd("LHA e -m0x1 C:\\ARC\\L.LZH D:\\OUT\\ *.*");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("DOC\\README.TXT: leads outside the destination"), std::string::npos) << r.err;
  EXPECT_EQ(ReadText(outside.path() / "victim"), "untouched\n");
  EXPECT_FALSE(fs::exists(outside.path() / "README.TXT"));
  EXPECT_FALSE(fs::is_symlink(dest / "A.TXT"));
  EXPECT_EQ(ReadText(dest / "A.TXT"), "a\n");
}

// Another process swapping a directory of the destination for a link to a
// place outside it, over and over, while the members go into that
// directory: nothing is written outside, and every member not complained
// about is inside.
class DirectorySwapper {
 public:
  // Starts once firstMember is in the directory, as a swap after the first
  // member written.
  DirectorySwapper(const fs::path& dir, const std::string& linkTarget, const std::string& firstMember) {
    const std::string path = dir.string();
    const std::string first = (dir / firstMember).string();
    std::vector<std::string> asides;
    for (int n = 0; n < 4096; ++n) asides.push_back(path + ".old" + std::to_string(n));
    pid_ = ::fork();
    if (pid_ != 0) return;
    for (long wait = 0; wait < 100000000 && ::access(first.c_str(), F_OK) != 0; ++wait) {
    }
    for (std::size_t n = 0;; ++n) {
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ::rename(path.c_str(), asides[n % asides.size()].c_str());
      ::symlink(linkTarget.c_str(), path.c_str());
      for (int spin = 0; spin < 2000; ++spin) ::getppid();
      ::unlink(path.c_str());
    }
  }
  ~DirectorySwapper() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  DirectorySwapper(const DirectorySwapper&) = delete;
  DirectorySwapper& operator=(const DirectorySwapper&) = delete;

 private:
  pid_t pid_ = -1;
};

TEST(Safety, ADirectorySwappedForALinkDuringTheExtractionLeadsNowhere) {
  NEED_TOOLS("jlha", "zip");
  Sandbox s;
  constexpr int kMembers = 3000;
  std::vector<std::string> names;
  for (int i = 0; i < kMembers; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "SUB/F%04d.TXT", i);
    s.Src(name, "x\n");
    names.push_back(name);
  }
  s.MakeLzh("MANY.LZH", names);
  s.MakeZip("MANY.ZIP", names);
  fs::path outside = s.root() / "d/outside";
  struct Case {
    std::string line;
    std::string sub;  // as the member names write it
  } cases[] = {
      {"LHA x C:\\ARC\\MANY.LZH D:\\DEST\\", "SUB"},
      {"PKUNZIP -d C:\\ARC\\MANY.ZIP D:\\DEST\\", "SUB"},
  };
  for (const Case& c : cases) {
    fs::path dest = s.root() / "d/DEST";
    fs::remove_all(dest);
    fs::remove_all(outside);
    fs::create_directories(dest / c.sub);
    fs::create_directories(outside);
    Result r;
    {
      DirectorySwapper swapper(dest / c.sub, "../outside", "F0000.TXT");
      r = s.Cmd(c.line);
    }
    EXPECT_TRUE(fs::is_empty(outside)) << c.line;
    // Every member is either complained about or in one of the directories
    // the swapper moved aside.
    int inside = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dest)) inside += e.is_regular_file();
    // Refused as leading outside, or (the link gone again in between)
    // found missing; each member at most once.
    int refused = 0;
    std::string others;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
      if (line.ends_with(".TXT: leads outside the destination") ||
          line.ends_with(".TXT: cannot make directory: No such file or directory")) {
        ++refused;
      } else {
        others += line + "\n";
      }
    }
    EXPECT_EQ(inside + refused, kMembers) << c.line << "\n" << others;
    EXPECT_EQ(r.status == 0, refused == 0) << c.line;
  }
}

TEST(Safety, AZipLinkMemberIsRefused) {
  NEED_TOOLS("zip");
  Sandbox s;
  s.Src("a.txt", "a\n");
  fs::create_symlink("/etc/passwd", s.root() / "src/LINK");
  ASSERT_EQ(s.Host({"zip", "-q", "-y", s.arc("L.ZIP").string(), "LINK", "a.txt"}, s.root() / "src").status, 0);
  Result r = s.Cmd("PKUNZIP -d C:\\ARC\\L.ZIP D:\\OUT\\ *.*");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("LINK: refused (link)"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(s.root() / "d/OUT/LINK")));
  EXPECT_EQ(ReadText(s.root() / "d/OUT/a.txt"), "a\n");
}

// A destination that takes no more (here a file size limit, as a full disk
// would) makes the extraction fail, and leaves no short copy under the
// member's name.
TEST(Failures, ADestinationThatTakesNoMoreIsAFailure) {
  struct Case {
    std::vector<const char*> tools;
    std::string archive;
    std::string content;
    int blocks;  // ulimit -f
    std::string line;
  } cases[] = {
      // Small enough to sit in a write buffer until the file is closed.
      {{"jlha"}, "F.LZH", "small\n", 0, "LHA e -m0x1 C:\\ARC\\F.LZH D:\\OUT\\ *.*"},
      {{"zip"}, "F.ZIP", "small\n", 0, "PKUNZIP -d C:\\ARC\\F.ZIP D:\\OUT\\ *.*"},
      // Packs into less than the limit, unpacks into more.
      {{"arc", "nomarch"}, "F.ARC", std::string(20000, 'a'), 2, "PKXARC  C:\\ARC\\F.ARC D:\\OUT\\ *.*"},
  };
  for (const Case& c : cases) {
    if (!std::all_of(c.tools.begin(), c.tools.end(), HaveTool)) continue;
    Sandbox s;
    s.Src("M.TXT", c.content);
    if (c.archive.ends_with("LZH")) s.MakeLzh(c.archive, {"M.TXT"});
    if (c.archive.ends_with("ZIP")) s.MakeZip(c.archive, {"M.TXT"});
    if (c.archive.ends_with("ARC")) s.MakeArc(c.archive, {"M.TXT"});
    std::string script = "trap '' XFSZ; ulimit -f " + std::to_string(c.blocks) + " && exec \"$0\" /C \"$1\"";
    Result r = s.Host({"/bin/sh", "-c", script, kZepracmd, c.line}, s.root());
    EXPECT_NE(r.status, 0) << c.line;
    EXPECT_FALSE(fs::exists(s.root() / "d/OUT/M.TXT")) << c.line;
  }
}

TEST(Failures, AReadOnlyDestinationIsAFailure) {
  NEED_TOOLS("jlha", "zip");
  Sandbox s;
  s.Src("A.TXT", "a\n");
  s.MakeLzh("R.LZH", {"A.TXT"});
  s.MakeZip("R.ZIP", {"A.TXT"});
  fs::path dest = s.root() / "d/RO";
  fs::create_directories(dest);
  fs::permissions(dest, fs::perms::owner_read | fs::perms::owner_exec);
  if (std::ofstream(dest / "probe")) {
    fs::permissions(dest, fs::perms::owner_all);
    GTEST_SKIP() << "permissions do not bind here (run as root)";
  }
  for (const char* line : {"LHA e -m0x1 C:\\ARC\\R.LZH D:\\RO\\ *.*", "PKUNZIP -d C:\\ARC\\R.ZIP D:\\RO\\ *.*"}) {
    Result r = s.Cmd(line);
    EXPECT_NE(r.status, 0) << line;
    EXPECT_NE(r.err.find("A.TXT: "), std::string::npos) << line << "\n" << r.err;
    EXPECT_FALSE(fs::exists(dest / "A.TXT")) << line;
  }
  fs::permissions(dest, fs::perms::owner_all);
}

// An archive the user may not write is left alone, as zip itself does, and
// the copies to be moved back stay where they are.
TEST(Failures, AReadOnlyArchiveIsNotChanged) {
  NEED_TOOLS("jlha", "zip", "arc");
  Sandbox s;
  s.Src("A.TXT", "a\n");
  s.Src("B.TXT", "b\n");
  s.MakeLzh("R.LZH", {"A.TXT", "B.TXT"});
  s.MakeZip("R.ZIP", {"A.TXT", "B.TXT"});
  s.MakeArc("R.ARC", {"A.TXT", "B.TXT"});
  for (const char* a : {"R.LZH", "R.ZIP", "R.ARC"}) fs::permissions(s.arc(a), fs::perms::owner_read);
  if (std::ofstream(s.arc("R.LZH"), std::ios::app)) GTEST_SKIP() << "permissions do not bind here (run as root)";
  for (const char* line : {"LHA d -n0p C:\\ARC\\R.LZH @C:\\$ZEPRA$\\)ZEPRA(.$$$", "LHA m -n2x1r2 C:\\ARC\\R.LZH  A.TXT ",
                           "PKZIP -d C:\\ARC\\R.ZIP A.TXT ", "PKZIP -muPr C:\\ARC\\R.ZIP  A.TXT >nul",
                           "PKARC -d C:\\ARC\\R.ARC A.TXT ", "PKARC -mu C:\\ARC\\R.ARC  C:\\$ZEPRA$\\A.TXT >nul"}) {
    std::map<std::string, std::string> before;
    for (const char* a : {"R.LZH", "R.ZIP", "R.ARC"}) before[a] = ReadText(s.arc(a));
    WriteText(s.work() / ")ZEPRA(.$$$", "A.TXT\r\n");
    WriteText(s.work() / "A.TXT", "edited\n");
    Result r = s.Cmd(line, s.work());
    EXPECT_NE(r.status, 0) << line;
    for (const auto& [a, bytes] : before) EXPECT_EQ(ReadText(s.arc(a)), bytes) << line << ": " << a;
    EXPECT_EQ(ReadText(s.work() / "A.TXT"), "edited\n") << line;
  }
}

// The test forms: every member decoded as the extraction decodes it, its
// CRC checked, nothing written where the user sees it; a member with a byte
// flipped is named, the summary counts it, the exit code says so.
TEST(TestForms, EveryMemberCheckedAndABadOneNamed) {
  NEED_TOOLS("jlha", "zip", "arc");
  struct Kind {
    const char* archive;
    const char* line;  // the test form before the archive
    const char* bad;   // the bad member's name in its message, in lower case
  };
  for (const Kind& k : {Kind{"T.LZH", "LHA t ", "b.bin"}, Kind{"T.ZIP", "PKUNZIP -t ", "b.bin"},
                        Kind{"T.ARC", "PKXARC -t ", "b.bin"}}) {
    SCOPED_TRACE(k.archive);
    Sandbox box;
    // b.bin cannot be compressed: every tool stores it as it is, so a byte of
    // its content can be found in the archive and flipped.
    std::string noise;
    std::uint32_t x = 12345;
    for (int i = 0; i < 4096; ++i) {
      x = x * 1103515245u + 12345u;
      noise += static_cast<char>(x >> 24);
    }
    box.Src("a.txt", std::string(3000, 'a') + "\n");
    box.Src("b.bin", noise);
    box.Src("c.txt", "third\n");
    const std::string name = k.archive;
    if (name == "T.LZH") box.MakeLzh(name, {"a.txt", "b.bin", "c.txt"});
    if (name == "T.ZIP") box.MakeZip(name, {"a.txt", "b.bin", "c.txt"});
    if (name == "T.ARC") box.MakeArc(name, {"a.txt", "b.bin", "c.txt"});
    fs::create_directories(box.root() / "tmp");
    const std::vector<std::string> env{"TMPDIR=" + (box.root() / "tmp").string()};
    const auto before = box.Snapshot(box.root() / "tmp");

    Result good = box.Cmd(std::string(k.line) + "C:\\ARC\\" + name, box.root() / "d", env);
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_NE(good.out.find("3 members tested, 3 OK, 0 bad"), std::string::npos) << good.out;
    EXPECT_NE(good.out.find("Testing"), std::string::npos) << good.out;
    EXPECT_EQ(good.err, "");

    // One byte of b.bin's stored content flipped.
    Bytes bytes;
    ASSERT_TRUE(ReadHostFile(box.arc(name).string(), bytes));
    const std::string all(bytes.begin(), bytes.end());
    const std::size_t at = all.find(noise.substr(2000, 32));
    ASSERT_NE(at, std::string::npos) << "b.bin was not stored as it is";
    std::string flipped = all;
    flipped[at + 5] = static_cast<char>(flipped[at + 5] ^ 0x20);
    WriteText(box.arc(name), flipped);

    Result bad = box.Cmd(std::string(k.line) + "C:\\ARC\\" + name, box.root() / "d", env);
    EXPECT_EQ(bad.status, 1) << bad.out << bad.err;
    EXPECT_NE(bad.out.find("3 members tested, 2 OK, 1 bad"), std::string::npos) << bad.out;
    std::string err = bad.err;
    for (char& c : err) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(err.find(k.bad), std::string::npos) << bad.err;
    EXPECT_EQ(err.find("a.txt"), std::string::npos) << bad.err;
    EXPECT_EQ(err.find("c.txt"), std::string::npos) << bad.err;

    // Only the named member; nothing written anywhere, the scratch gone.
    Result one = box.Cmd(std::string(k.line) + "C:\\ARC\\" + name + " c.txt", box.root() / "d", env);
    EXPECT_EQ(one.status, 0) << one.out << one.err;
    EXPECT_NE(one.out.find("1 member tested, 1 OK, 0 bad"), std::string::npos) << one.out;
    auto after = box.Snapshot(box.root() / "tmp");
    after.erase(box.arc(name).string());
    auto expected = before;
    expected.erase(box.arc(name).string());
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(fs::is_empty(box.root() / "tmp"));
  }
}

// The program's list-file form of the test: only the member it names.
TEST(TestForms, TheListFileNamesTheMembers) {
  NEED_TOOLS("jlha");
  Sandbox box;
  box.Src("x/one.txt", "one\n");
  box.Src("two.txt", "two\n");
  box.MakeLzh("L.LZH", {"x/one.txt", "two.txt"});
  WriteText(box.work() / "LIST", "x\\one.txt\r\n");
  fs::create_directories(box.root() / "tmp");
  Result r = box.Cmd("LHA t -p C:\\ARC\\L.LZH @C:\\$ZEPRA$\\LIST", box.root() / "d",
                     {"TMPDIR=" + (box.root() / "tmp").string()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("1 member tested, 1 OK, 0 bad"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_empty(box.root() / "tmp"));
  EXPECT_TRUE(fs::is_empty(box.root() / "d"));
}

TEST(Failures, AMissingArchiveIsAFailure) {
  Sandbox s;
  for (const char* line :
       {"LHA e -x0n2m1p C:\\ARC\\NONE.LZH C:\\$ZEPRA$\\ A.TXT ", "LHA d -n0p C:\\ARC\\NONE.LZH @C:\\$ZEPRA$\\)ZEPRA(.$$$",
        "LHA s -n2m1r2x1 C:\\ARC\\NONE.LZH *.*", "PKUNZIP -n C:\\ARC\\NONE.ZIP C:\\$ZEPRA$\\ A.TXT>nul",
        "PKZIP -d C:\\ARC\\NONE.ZIP A.TXT ", "PKXARC -n C:\\ARC\\NONE.ARC C:\\$ZEPRA$\\ A.TXT>nul",
        "PKARC -d C:\\ARC\\NONE.ARC A.TXT "}) {
    Result r = s.Cmd(line);
    EXPECT_NE(r.status, 0) << line;
    EXPECT_TRUE(r.err.find("archive not found") != std::string::npos || r.err.find("not installed") != std::string::npos)
        << line << "\n" << r.err;
  }
  EXPECT_TRUE(fs::is_empty(s.root() / "ARC"));
}

// A host archiver that fails halfway: the archive stays as it was, the
// files to be moved stay where they are, and the line fails.
TEST(Failures, AFailingHostArchiverChangesNothing) {
  NEED_TOOLS("jlha", "zip", "arc");
  Sandbox s;
  s.Src("A.TXT", "a\n");
  s.MakeLzh("M.LZH", {"A.TXT"});
  s.MakeZip("M.ZIP", {"A.TXT"});
  s.MakeArc("M.ARC", {"A.TXT"});
  fs::path bin = s.root() / "bin";
  for (const char* tool : {"jlha", "zip", "arc"}) {
    WriteText(bin / tool, "#!/bin/sh\necho half > \"$3\" 2>/dev/null\nexit 9\n");
    fs::permissions(bin / tool, fs::perms::owner_all);
  }
  std::string path = "PATH=" + bin.string() + ":" + std::getenv("PATH");
  struct Case {
    std::string archive, line;
  } cases[] = {
      {"M.LZH", "LHA m -n2x1r2 C:\\ARC\\M.LZH A.TXT"},
      {"M.ZIP", "PKZIP -muPr C:\\ARC\\M.ZIP A.TXT >nul"},
      {"M.ARC", "PKARC -mu C:\\ARC\\M.ARC C:\\$ZEPRA$\\A.TXT >nul"},
  };
  for (const Case& c : cases) {
    std::string before = ReadText(s.arc(c.archive));
    WriteText(s.work() / "A.TXT", "edited, to be moved back\n");
    Result r = s.Cmd(c.line, s.work(), {path});
    EXPECT_NE(r.status, 0) << c.line;
    EXPECT_EQ(ReadText(s.arc(c.archive)), before) << c.line;
    EXPECT_EQ(ReadText(s.work() / "A.TXT"), "edited, to be moved back\n") << c.line;
  }
}

// A name that names no member is told and makes the line fail; the members
// that were found are still extracted or deleted.
TEST(Failures, ANameThatNamesNoMemberIsAFailure) {
  struct Case {
    std::vector<const char*> tools;
    std::string archive;
    std::string line;
    bool extracts;  // else deletes
  } cases[] = {
      {{"jlha"}, "N.LZH", "LHA e -m0x1p C:\\ARC\\N.LZH D:\\OUT\\ @C:\\$ZEPRA$\\)ZEPRA(.$$$", true},
      {{"zip"}, "N.ZIP", "PKUNZIP -d C:\\ARC\\N.ZIP D:\\OUT\\ @C:\\$ZEPRA$\\)ZEPRA(.$$$", true},
      {{"arc", "nomarch"}, "N.ARC", "PKXARC  C:\\ARC\\N.ARC D:\\OUT\\ A.TXT NONE.TXT ", true},
      {{"jlha"}, "N.LZH", "LHA d -n0p C:\\ARC\\N.LZH @C:\\$ZEPRA$\\)ZEPRA(.$$$", false},
      {{"zip", "unzip"}, "N.ZIP", "PKZIP -d C:\\ARC\\N.ZIP @C:\\$ZEPRA$\\)ZEPRA(.$$$", false},
      {{"arc"}, "N.ARC", "PKARC -d C:\\ARC\\N.ARC A.TXT NONE.TXT ", false},
  };
  for (const Case& c : cases) {
    if (!std::all_of(c.tools.begin(), c.tools.end(), HaveTool)) continue;
    Sandbox s;
    s.Src("A.TXT", "a\n");
    s.Src("B.TXT", "b\n");
    if (c.archive.ends_with("LZH")) s.MakeLzh(c.archive, {"A.TXT", "B.TXT"});
    if (c.archive.ends_with("ZIP")) s.MakeZip(c.archive, {"A.TXT", "B.TXT"});
    if (c.archive.ends_with("ARC")) s.MakeArc(c.archive, {"A.TXT", "B.TXT"});
    WriteText(s.work() / ")ZEPRA(.$$$", "A.TXT\r\nNONE.TXT\r\n");
    Result r = s.Cmd(c.line);
    EXPECT_NE(r.status, 0) << c.line;
    EXPECT_NE(r.err.find("NONE.TXT: no such member"), std::string::npos) << c.line << "\n" << r.err;
    if (c.extracts) {
      EXPECT_EQ(ReadText(s.root() / "d/OUT/A.TXT"), "a\n") << c.line;
    } else {
      std::string listing = s.Listing({c.archive.ends_with("LZH") ? "lhasa" : c.archive.ends_with("ZIP") ? "unzip" : "arc",
                                       c.archive.ends_with("ZIP") ? "-Z1" : "l", s.arc(c.archive).string()});
      EXPECT_EQ(listing.find("A.TXT"), std::string::npos) << c.line << "\n" << listing;
      EXPECT_TRUE(listing.find("B.TXT") != std::string::npos || listing.find("b.txt") != std::string::npos)
          << c.line << "\n" << listing;
    }
  }
}

TEST(ChildMode, SeesTheParentsDrivesAndCurrentDirectory) {
  NEED_TOOLS("zip");
  Sandbox s;
  s.Src("a.txt", "child\n");
  s.MakeZip("A.ZIP", {"a.txt"});
  // As the program hands them over: the drive map, the current drive and
  // its current directory; the host working directory plays no part.
  Result r = s.Cmd("PKUNZIP -n \\ARC\\A.ZIP .\\ a.txt", "/",
                   {"ZEPRA_CHILD_DRIVES=C=" + s.root().string(), "ZEPRA_CHILD_DRIVE=C",
                    "ZEPRA_CHILD_CWD_C=$ZEPRA$"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(s.work() / "a.txt"), "child\n");
}

// ------------------------------------------------- corpus

TEST(Corpus, EveryPlainMemberExtractsAsLhasaPrintsIt) {
  fs::path corpus = fs::path(ZEPRA_CORPUS_DIR) / "lzh";
  if (!fs::exists(corpus)) GTEST_SKIP() << "corpus not found at " << corpus;
  NEED_TOOLS("lhasa");
  for (const char* rel : {"lha213/lh5.lzh", "lha255e/subdir.lzh", "lharc113/lh1.lzh", "larc333/lz5.lzs",
                          "lha_unix114i/h2_lh7.lzh", "explzh_723/h1_lh6.lzh", "lha213/sfx.exe", "lengths/lh1-0.lzh"}) {
    Sandbox s;
    fs::copy_file(corpus / rel, s.arc("C.LZH"));
    Result r = s.Cmd("LHA e -m0x1 C:\\ARC\\C.LZH D:\\OUT\\ *.*");
    EXPECT_EQ(r.status, 0) << rel << ": " << r.err;
    Bytes b;
    LzhArchive a;
    std::string error;
    ASSERT_TRUE(ReadHostFile(s.arc("C.LZH").string(), b) && ParseLzh(b, a, error)) << rel;
    for (const LzhMember& m : a.members) {
      if (m.isDirectory) continue;
      std::string unixPath = m.DosPath();
      std::replace(unixPath.begin(), unixPath.end(), '\\', '/');
      if (a.members.size() == 1) {
        std::string expected = s.Host({"lhasa", "pq", s.arc("C.LZH").string()}, s.root()).out;
        EXPECT_EQ(ReadText(s.root() / "d/OUT" / unixPath), expected) << rel;
      }
      EXPECT_EQ(fs::file_size(s.root() / "d/OUT" / unixPath), m.originalSize) << rel << ": " << unixPath;
    }
  }
}

// ------------------------------------------------- editor, pager, Run

TEST(HostPrograms, EditorPagerAndRunGetHostPaths) {
  Sandbox s;
  fs::path bin = s.root() / "bin";
  fs::path log = s.root() / "log";
  WriteText(bin / "recorder", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + log.string() + "'\n");
  fs::permissions(bin / "recorder", fs::perms::owner_all);
  fs::copy_file(bin / "recorder", bin / "mypager");
  std::string path = "PATH=" + bin.string() + ":" + std::getenv("PATH");
  WriteText(s.work() / "DOC/README.TXT", "x\n");
  // VZ is the host editor: $VISUAL first.
  Result r = s.Cmd("VZ  C:\\$ZEPRA$\\DOC\\README.TXT ", s.root(), {path, "VISUAL=" + (bin / "recorder").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(log), (s.work() / "DOC/README.TXT").string() + "\n");
  // Then $EDITOR, also when $VISUAL holds only blanks.
  fs::remove(log);
  r = s.Cmd("VZ  C:\\$ZEPRA$\\DOC\\README.TXT ", s.root(), {path, "VISUAL=  ", "EDITOR=" + (bin / "recorder").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(log), (s.work() / "DOC/README.TXT").string() + "\n");
  // A file of the pager's name in the current directory (a member once
  // extracted there) is data: it is neither made executable nor run.
  fs::path marker = s.root() / "PWNED";
  WriteText(s.root() / "MYPAGER", "#!/bin/sh\necho pwned > '" + marker.string() + "'\n");
  r = s.Cmd("mypager C:\\$ZEPRA$\\doc\\readme.txt", s.root(), {path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(log), (s.work() / "DOC/README.TXT").string() + "\n");
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE((fs::status(s.root() / "MYPAGER").permissions() & fs::perms::owner_exec) == fs::perms::none);
  // Run of a member: a script is made executable and run in the work directory.
  WriteText(s.work() / "HELLO.SH", "#!/bin/sh\npwd > '" + log.string() + "'\n");
  r = s.Cmd("HELLO.SH arg", s.work());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(log), s.work().string() + "\n");
  // A DOS program without DOSBox: a clear message.
  WriteText(s.work() / "GAME.EXE", "MZ\x90\x00");
  r = s.Cmd("GAME.EXE ", s.work(), {"PATH=" + bin.string()});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("DOSBox"), std::string::npos) << r.err;
  r = s.Cmd("NOSUCH.COM", s.work(), {"PATH=" + bin.string()});
  EXPECT_NE(r.status, 0);
}

// ------------------------------------------------- hostile archives

// Archives written byte by byte: members the real tools would never make.
std::string Le16(std::uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::uint16_t Crc16Of(const std::string& t) { return Crc16(reinterpret_cast<const unsigned char*>(t.data()), t.size()); }
std::uint32_t Crc32Of(const std::string& t) { return Crc32(reinterpret_cast<const unsigned char*>(t.data()), t.size()); }

// A level-0 LZH member whose data is stored as it is (-lh0-, or -lz4-,
// which only lhasa decodes); crc and attribute as given.
std::string Level0Member(const std::string& name, const std::string& method, const std::string& data,
                         std::uint16_t crc, unsigned char attribute = 0x20) {
  std::string h = method + Le32(static_cast<std::uint32_t>(data.size())) + Le32(static_cast<std::uint32_t>(data.size())) +
                  Le16(0x6000) + Le16(0x5A21) + std::string(1, static_cast<char>(attribute)) + std::string(1, '\0') +
                  std::string(1, static_cast<char>(name.size())) + name + Le16(crc);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  return std::string(1, static_cast<char>(h.size())) + std::string(1, static_cast<char>(sum & 0xFF)) + h + data;
}

struct ZipPiece {
  std::string name;
  std::string data;
  std::uint16_t flags = 0;
  std::string centralExtra;  // in the local header too, as Info-ZIP writes it
  long sharesLocalOf = -1;  // point the central entry at another's local header
  std::uint32_t crc = 0;    // 0: the data's own
};
ZipPiece Piece(std::string name, std::string data, std::uint16_t flags = 0, std::string centralExtra = {},
               long sharesLocalOf = -1, std::uint32_t crc = 0) {
  return {std::move(name), std::move(data), flags, std::move(centralExtra), sharesLocalOf, crc};
}

// A ZIP of stored members, local headers first, then the central directory.
std::string BuildZip(const std::vector<ZipPiece>& pieces) {
  std::string out;
  std::vector<std::uint32_t> offsets;
  for (const ZipPiece& p : pieces) {
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    if (p.sharesLocalOf >= 0) continue;
    std::uint32_t crc = p.crc ? p.crc : Crc32Of(p.data);
    out += "PK\x03\x04" + Le16(10) + Le16(p.flags) + Le16(0) + Le16(0x6000) + Le16(0x5A21) + Le32(crc) +
           Le32(static_cast<std::uint32_t>(p.data.size())) + Le32(static_cast<std::uint32_t>(p.data.size())) +
           Le16(static_cast<std::uint32_t>(p.name.size())) + Le16(static_cast<std::uint32_t>(p.centralExtra.size())) +
           p.name + p.centralExtra + p.data;
  }
  std::uint32_t central = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const ZipPiece& p = pieces[i];
    std::uint32_t crc = p.crc ? p.crc : Crc32Of(p.data);
    std::uint32_t local = p.sharesLocalOf >= 0 ? offsets[static_cast<std::size_t>(p.sharesLocalOf)] : offsets[i];
    out += "PK\x01\x02" + Le16(0x031E) + Le16(10) + Le16(p.flags) + Le16(0) + Le16(0x6000) + Le16(0x5A21) + Le32(crc) +
           Le32(static_cast<std::uint32_t>(p.data.size())) + Le32(static_cast<std::uint32_t>(p.data.size())) +
           Le16(static_cast<std::uint32_t>(p.name.size())) + Le16(static_cast<std::uint32_t>(p.centralExtra.size())) +
           Le16(0) + Le16(0) + Le16(0) + Le32(0x81A40000u) + Le32(local) + p.name + p.centralExtra;
  }
  std::uint32_t size = static_cast<std::uint32_t>(out.size()) - central;
  out += "PK\x05\x06" + Le16(0) + Le16(0) + Le16(static_cast<std::uint32_t>(pieces.size())) +
         Le16(static_cast<std::uint32_t>(pieces.size())) + Le32(size) + Le32(central) + Le16(0);
  return out;
}

// The stored names and their data, as the archive holds them after a change.
std::map<std::string, std::string> ZipContents(const fs::path& archive) {
  Bytes b;
  ZipArchive z;
  std::string error;
  std::map<std::string, std::string> out;
  if (!ReadHostFile(archive.string(), b) || !ParseZip(b, z, error)) return out;
  for (const ZipEntry& e : z.entries) {
    std::size_t at = e.localOffset + 30 + Get16(&b[e.localOffset + 26]) + Get16(&b[e.localOffset + 28]);
    if (at + e.compressedSize > b.size()) continue;
    out[e.name] = std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                              b.begin() + static_cast<std::ptrdiff_t>(at + e.compressedSize));
  }
  return out;
}

// A stored name with a drive, a leading separator or ".." never takes a
// file from outside the current directory, and nothing is removed.
TEST(Hostile, MoveBackNeverTouchesAFileOutsideTheCurrentDirectory) {
  NEED_TOOLS("jlha", "zip", "arc");
  Sandbox s;
  s.Src("VICTIM.TXT", "v\n");
  s.MakeLzh("A.LZH", {"VICTIM.TXT"});
  s.MakeZip("A.ZIP", {"VICTIM.TXT"});
  s.MakeArc("A.ARC", {"VICTIM.TXT"});
  WriteText(s.root() / "VICTIM.TXT", "c victim\n");
  WriteText(s.root() / "d/VICTIM.TXT", "d victim\n");
  WriteText(s.work() / "VICTIM.TXT", "edited\n");
  const char* lines[] = {
      "LHA m -n2x1r2 C:\\ARC\\A.LZH D:\\VICTIM.TXT",
      "LHA m -n2x1r2 C:\\ARC\\A.LZH \\VICTIM.TXT",
      "LHA m -n2x1r2 C:\\ARC\\A.LZH ..\\VICTIM.TXT",
      "LHA a C:\\ARC\\A.LZH D:VICTIM.TXT",
      "PKZIP -muPr C:\\ARC\\A.ZIP /VICTIM.TXT>nul",
      "PKZIP -muPr C:\\ARC\\A.ZIP ..\\VICTIM.TXT>nul",
      "PKZIP -muPr C:\\ARC\\A.ZIP D:\\VICTIM.TXT>nul",
      "PKARC -mu C:\\ARC\\A.ARC C:\\$ZEPRA$\\..\\VICTIM.TXT >nul",
      "PKARC -mu C:\\ARC\\A.ARC C:\\$ZEPRA$\\D:VICTIM.TXT >nul",
  };
  std::map<std::string, std::string> archives;
  for (const char* a : {"A.LZH", "A.ZIP", "A.ARC"}) archives[a] = ReadText(s.arc(a));
  for (const char* line : lines) {
    Result r = s.Cmd(line, s.work());
    EXPECT_NE(r.status, 0) << line;
    EXPECT_NE(r.err.find("refused, outside the current directory"), std::string::npos) << line << "\n" << r.err;
    EXPECT_EQ(ReadText(s.root() / "VICTIM.TXT"), "c victim\n") << line;
    EXPECT_EQ(ReadText(s.root() / "d/VICTIM.TXT"), "d victim\n") << line;
    EXPECT_EQ(ReadText(s.work() / "VICTIM.TXT"), "edited\n") << line;
  }
  for (const auto& [name, bytes] : archives) EXPECT_EQ(ReadText(s.arc(name)), bytes) << name;
  // The lines the program writes still move the work directory's copy back.
  EXPECT_EQ(s.Cmd("PKARC -mu C:\\ARC\\A.ARC C:\\$ZEPRA$\\VICTIM.TXT >nul", s.work()).status, 0);
  EXPECT_FALSE(fs::exists(s.work() / "VICTIM.TXT"));
  WriteText(s.work() / "VICTIM.TXT", "edited\n");
  EXPECT_EQ(s.Cmd("LHA m -n2x1r2 C:\\ARC\\A.LZH VICTIM.TXT", s.work()).status, 0);
  EXPECT_FALSE(fs::exists(s.work() / "VICTIM.TXT"));
}

// Delete takes exactly the named member, by its whole stored name: neither
// a namesake the name rewrites to, nor nothing while saying it did.
TEST(Hostile, ZipDeleteDeletesExactlyTheNamedMember) {
  NEED_TOOLS("unzip");
  std::vector<ZipPiece> pieces = {
      Piece("//host/share/X.TXT", "share\n"), Piece("X.TXT", "top\n"), Piece("./SUB/X.TXT", "dot sub\n"),
      Piece("SUB/X.TXT", "sub\n")};
  struct Case {
    std::string name;
    std::string gone;
  } cases[] = {
      {"\\\\host\\share\\X.TXT", "//host/share/X.TXT"},
      {"./SUB/X.TXT", "./SUB/X.TXT"},
      {"sub\\x.txt", "SUB/X.TXT"},
      {"X.TXT", "X.TXT"},
  };
  for (const Case& c : cases) {
    Sandbox s;
    WriteText(s.arc("A.ZIP"), BuildZip(pieces));
    std::map<std::string, std::string> before = ZipContents(s.arc("A.ZIP"));
    Result r = s.Cmd("PKZIP -d C:\\ARC\\A.ZIP " + c.name);
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    std::map<std::string, std::string> after = ZipContents(s.arc("A.ZIP"));
    before.erase(c.gone);
    EXPECT_EQ(after, before) << c.name;
    EXPECT_EQ(s.Host({"unzip", "-tq", s.arc("A.ZIP").string()}, s.root()).status, 0) << c.name;
  }
  Sandbox s;
  WriteText(s.arc("A.ZIP"), BuildZip(pieces));
  std::string bytes = ReadText(s.arc("A.ZIP"));
  Result r = s.Cmd("PKZIP -d C:\\ARC\\A.ZIP SHARE\\X.TXT");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out.find("Deleting"), std::string::npos) << r.out;
  r = s.Cmd("PKZIP -d C:\\ARC\\A.ZIP");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("no member named"), std::string::npos) << r.err;
  EXPECT_EQ(ReadText(s.arc("A.ZIP")), bytes);
}

// A directory or a FIFO where an archive or a list file is expected: a
// clear message and a failing exit, never a crash or a hang.
TEST(Hostile, ADirectoryOrFifoAsArchiveOrListIsRefused) {
  Sandbox s;
  fs::create_directories(s.arc("DIR.LZH"));
  fs::create_directories(s.arc("DIR.ZIP"));
  fs::create_directories(s.arc("DIR.ARC"));
  ASSERT_EQ(::mkfifo(s.arc("FIFO.LZH").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(s.arc("FIFO.ZIP").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(s.arc("FIFO.ARC").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(s.arc("LIST").c_str(), 0600), 0);
  WriteText(s.arc("A.LZH"), Level0Member("A.TXT", "-lh0-", "a\n", Crc16Of("a\n")) + std::string(1, '\0'));
  WriteText(s.work() / "A.TXT", "x\n");
  const char* lines[] = {
      "LHA e -m0x1 C:\\ARC\\DIR.LZH D:\\OUT\\ *.*", "LHA e -m0x1 C:\\ARC\\FIFO.LZH D:\\OUT\\ *.*",
      "LHA d -n0p C:\\ARC\\DIR.LZH A.TXT",          "LHA m -n2x1r2 C:\\ARC\\FIFO.LZH A.TXT",
      "PKUNZIP -d C:\\ARC\\DIR.ZIP D:\\OUT\\ *.*",   "PKUNZIP -d C:\\ARC\\FIFO.ZIP D:\\OUT\\ *.*",
      "PKZIP -d C:\\ARC\\FIFO.ZIP A.TXT",           "PKZIP -muPr C:\\ARC\\DIR.ZIP A.TXT",
      "PKXARC  C:\\ARC\\DIR.ARC D:\\OUT\\ *.*",      "PKXARC  C:\\ARC\\FIFO.ARC D:\\OUT\\ *.*",
      "PKARC -d C:\\ARC\\FIFO.ARC A.TXT",           "LHA d -n0p C:\\ARC\\A.LZH @C:\\ARC\\LIST",
      "LHA e C:\\ARC\\A.LZH D:\\OUT\\ @C:\\ARC\\DIR.LZH",
  };
  for (const char* line : lines) {
    Result r = s.Cmd(line, s.work());
    EXPECT_GT(r.status, 0) << line;
    EXPECT_TRUE(r.err.find("is a directory") != std::string::npos || r.err.find("not a regular file") != std::string::npos)
        << line << "\n" << r.err;
  }
  EXPECT_TRUE(fs::exists(s.work() / "A.TXT"));
  EXPECT_EQ(s.LzhNames("A.LZH"), std::vector<std::string>{"A.TXT"});
}

// Every member is checked against its CRC, whichever decoder ran: a damaged
// one fails and leaves nothing under its name; an unknown method says so.
TEST(Hostile, EveryExtractedMemberIsChecked) {
  NEED_TOOLS("lhasa", "jlha", "arc", "nomarch");
  Sandbox s;
  const std::string text = "stored data, read by lhasa\n";
  std::string bad = text;
  bad[3] ^= 0x20;
  WriteText(s.arc("LZ4.LZH"), Level0Member("GOOD.TXT", "-lz4-", text, Crc16Of(text)) +
                                  Level0Member("BAD.TXT", "-lz4-", bad, Crc16Of(text)) +
                                  Level0Member("ODD.TXT", "-lhz-", text, Crc16Of(text)) + std::string(1, '\0'));
  Result r = s.Cmd("LHA e -m0x1 C:\\ARC\\LZ4.LZH D:\\OUT\\ *.*");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(ReadText(s.root() / "d/OUT/GOOD.TXT"), text);
  EXPECT_FALSE(fs::exists(s.root() / "d/OUT/BAD.TXT"));
  EXPECT_NE(r.err.find("BAD.TXT: CRC error"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(s.root() / "d/OUT/ODD.TXT"));
  EXPECT_NE(r.err.find("ODD.TXT: unknown method -lhz-"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("disk full"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("BAD.TXT"), std::string::npos) << r.out;
  // Damaged inside the compressed data of real archives: LZH, ZIP, ARC.
  std::string big;
  for (int i = 0; i < 3000; ++i) big += std::to_string(i * 7919 % 1000) + (i % 13 ? " " : "\n");
  s.Src("BIG.TXT", big);
  s.MakeLzh("BIG.LZH", {"BIG.TXT"});
  s.MakeArc("BIG.ARC", {"BIG.TXT"});
  WriteText(s.arc("BIG.ZIP"), BuildZip({Piece("BIG.TXT", big, 0, "", -1, Crc32Of(big) ^ 1)}));
  std::string lzh = ReadText(s.arc("BIG.LZH"));
  lzh[lzh.size() / 2] ^= 0x55;
  WriteText(s.arc("BIG.LZH"), lzh);
  std::string arc = ReadText(s.arc("BIG.ARC"));
  arc[arc.size() / 2] ^= 0x55;
  WriteText(s.arc("BIG.ARC"), arc);
  for (std::string line : {"LHA e -m0x1 C:\\ARC\\BIG.LZH D:\\BIG\\ *.*", "PKUNZIP -d C:\\ARC\\BIG.ZIP D:\\BIG\\ *.*",
                           "PKXARC  C:\\ARC\\BIG.ARC D:\\BIG\\ *.*"}) {
    r = s.Cmd(line);
    EXPECT_NE(r.status, 0) << line;
    EXPECT_EQ(r.err.find("disk full"), std::string::npos) << r.err;
    // Nothing left behind: no short copy, no temporary file.
    EXPECT_TRUE(fs::is_empty(s.root() / "d/BIG")) << line;
  }
}

// Two UTF-8 names that list alike (cafe-acute, cafe-grave: CAF\x81\xA6.TXT):
// the listed form names neither exactly, so no command takes both; each is
// still named by its own UTF-8 bytes.
TEST(Hostile, NamesThatListAlikeAreNeverTakenTogether) {
  NEED_TOOLS("zip", "unzip");
  const std::string acute = "caf\xC3\xA9.txt", grave = "caf\xC3\xA8.txt";
  const std::string listed = zepra::dos::Cp932FromUnicodeName(acute);
  ASSERT_EQ(listed, zepra::dos::Cp932FromUnicodeName(grave));
  Sandbox s;
  const std::string zip = BuildZip({Piece(acute, "acute\n", 0x0800), Piece(grave, "grave\n", 0x0800), Piece("B.TXT", "b\n")});
  WriteText(s.arc("T.ZIP"), zip);
  Result r = s.Cmd("PKZIP -d C:\\ARC\\T.ZIP " + listed);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("several members"), std::string::npos) << r.err;
  EXPECT_EQ(ReadText(s.arc("T.ZIP")), zip);
  r = s.Cmd("PKUNZIP -d C:\\ARC\\T.ZIP D:\\OUT\\ " + listed);
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(fs::exists(s.root() / "d/OUT" / acute));
  EXPECT_FALSE(fs::exists(s.root() / "d/OUT" / grave));
  r = s.Cmd("PKUNZIP -d C:\\ARC\\T.ZIP D:\\OUT\\ " + grave);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(s.root() / "d/OUT" / grave), "grave\n");
  EXPECT_FALSE(fs::exists(s.root() / "d/OUT" / acute));
}

// Names flagged UTF-8 (and Unicode Path fields) are named by their code
// page 932 form, written under the UTF-8 name itself, deleted, and moved
// back with the flag and the stored name kept byte for byte.
TEST(Hostile, Utf8ZipNamesExtractDeleteAndMoveBack) {
  NEED_TOOLS("zip", "unzip");
  const std::string utf8Name = "\xE8\xA1\xA8\xE2\x82\xAC.txt";  // 表€.txt; CP932 lacks €
  const std::string listed = zepra::dos::Cp932FromUnicodeName(utf8Name);
  const std::string rawName = "U\x82\xA0.txt";  // Unicode Path field over a raw name
  const std::string pathUtf8 = "\xE3\x81\x82\xE2\x82\xAC.txt";  // あ€.txt
  std::string field = std::string(1, '\x01') + Le32(Crc32Of(rawName)) + pathUtf8;
  std::string extra = Le16(0x7075) + Le16(static_cast<std::uint32_t>(field.size())) + field;
  std::vector<ZipPiece> pieces = {Piece(utf8Name, "flagged\n", 0x0800), Piece("A.TXT", "a\n"),
                                  Piece(rawName, "field\n", 0, extra)};
  Sandbox s;
  WriteText(s.arc("U.ZIP"), BuildZip(pieces));
  Result r = s.Cmd("PKUNZIP -d C:\\ARC\\U.ZIP D:\\OUT\\ *.*");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(s.root() / "d/OUT" / utf8Name), "flagged\n");
  EXPECT_EQ(ReadText(s.root() / "d/OUT" / pathUtf8), "field\n");
  // Named by the listed form.
  r = s.Cmd("PKUNZIP -d C:\\ARC\\U.ZIP C:\\$ZEPRA$\\ " + listed + ">nul");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(s.work() / utf8Name), "flagged\n");
  // Moved back: one member, still flagged, the name as it was.
  WriteText(s.work() / utf8Name, "edited\n");
  r = s.Cmd("PKZIP -muPr C:\\ARC\\U.ZIP " + listed + " >nul", s.work());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(s.work() / utf8Name));
  Bytes b;
  ZipArchive z;
  std::string error;
  ASSERT_TRUE(ReadHostFile(s.arc("U.ZIP").string(), b) && ParseZip(b, z, error)) << error;
  ASSERT_EQ(z.entries.size(), 3u);
  int flagged = 0;
  for (const ZipEntry& e : z.entries) {
    if (e.name != utf8Name) continue;
    ++flagged;
    EXPECT_TRUE(e.IsUtf8());
    EXPECT_TRUE(b[e.localOffset + 7] & 0x08);
  }
  EXPECT_EQ(flagged, 1);
  EXPECT_EQ(s.Host({"unzip", "-p", s.arc("U.ZIP").string(), utf8Name}, s.root()).out, "edited\n");
  // The member named by a Unicode Path field keeps the field, so it is
  // listed under the same name.
  const std::string listedPath = zepra::dos::Cp932FromUnicodeName(pathUtf8);
  r = s.Cmd("PKUNZIP -d C:\\ARC\\U.ZIP C:\\$ZEPRA$\\ " + listedPath + ">nul");
  EXPECT_EQ(r.status, 0) << r.err;
  WriteText(s.work() / pathUtf8, "field edited\n");
  r = s.Cmd("PKZIP -muPr C:\\ARC\\U.ZIP " + listedPath + " >nul", s.work());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(s.work() / pathUtf8));
  ASSERT_TRUE(ReadHostFile(s.arc("U.ZIP").string(), b) && ParseZip(b, z, error)) << error;
  ASSERT_EQ(z.entries.size(), 3u);
  for (const ZipEntry& e : z.entries) {
    if (e.name == rawName) {
      EXPECT_EQ(e.listed, listedPath);
    }
  }
  EXPECT_EQ(s.Host({"unzip", "-p", s.arc("U.ZIP").string(), pathUtf8}, s.root()).out, "field edited\n");
  EXPECT_EQ(s.Host({"unzip", "-tq", s.arc("U.ZIP").string()}, s.root()).status, 0);
  // Deleted by the listed form; the others stay byte for byte.
  std::map<std::string, std::string> before = ZipContents(s.arc("U.ZIP"));
  r = s.Cmd("PKZIP -d C:\\ARC\\U.ZIP " + listed);
  EXPECT_EQ(r.status, 0) << r.err;
  before.erase(utf8Name);
  EXPECT_EQ(ZipContents(s.arc("U.ZIP")), before);
}

// The path the catalogue gives each row is the name the command lines use:
// every row, UTF-8 or not, names exactly its member.
TEST(Hostile, TheCataloguesMemberPathsNameTheirMembers) {
  const std::string raw = "R\x82\xA0.txt";
  std::string field = std::string(1, '\x01') + Le32(Crc32Of(raw)) + "\xE3\x81\x82\xE2\x82\xAC.txt";
  std::string extra = Le16(0x7075) + Le16(static_cast<std::uint32_t>(field.size())) + field;
  std::vector<ZipPiece> pieces = {Piece("\xE8\xA1\xA8/\xE2\x82\xAC.txt", "in dir\n", 0x0800),
                                  Piece("\xE2\x82\xAC.txt", "top\n", 0x0800), Piece(raw, "field\n", 0, extra),
                                  Piece("DOC/A.TXT", "plain\n")};
  Sandbox s;
  WriteText(s.arc("C.ZIP"), BuildZip(pieces));
  zepra::dos::SetDriveMap("C=" + s.root().string());
  zepra::MemberTable table;
  std::string archive = "C:\\ARC\\C.ZIP";
  ASSERT_EQ(zepra::ReadZipDirectory(archive, table), 4);
  for (int i = 0; i < 4; ++i) {
    std::string name = zepra::ZipMemberPath(i, archive, table);
    std::string dest = "D:\\N" + std::to_string(i) + "\\";
    Result r = s.Cmd("PKUNZIP -d " + archive + " " + dest + " " + name + ">nul");
    EXPECT_EQ(r.status, 0) << i << r.err;
    std::size_t files = 0;
    for (auto it = fs::recursive_directory_iterator(s.root() / "d" / ("N" + std::to_string(i)));
         it != fs::recursive_directory_iterator(); ++it) {
      files += it->is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 1u) << i;
  }
}

// Two central entries pointing at one local header: the second is not
// written with the first one's data.
TEST(Hostile, ZipEntriesArePairedByTheirOffsets) {
  Sandbox s;
  WriteText(s.arc("S.ZIP"), BuildZip({Piece("A.TXT", "a data\n"), Piece("B.TXT", "b data\n", 0, "", 0)}));
  Result r = s.Cmd("PKUNZIP -d C:\\ARC\\S.ZIP D:\\OUT\\ *.*");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(ReadText(s.root() / "d/OUT/A.TXT"), "a data\n");
  EXPECT_FALSE(fs::exists(s.root() / "d/OUT/B.TXT"));
  EXPECT_NE(r.err.find("B.TXT"), std::string::npos) << r.err;
}

// LHA s: a damaged archive makes no self-extractor; a link at its name is
// replaced, never written through.
TEST(Hostile, SelfExtractorOfADamagedArchiveOrThroughALink) {
  Sandbox s;
  std::string one = Level0Member("A.TXT", "-lh0-", "a\n", Crc16Of("a\n"));
  std::string two = Level0Member("B.TXT", "-lh0-", "bbbbbbbb\n", Crc16Of("bbbbbbbb\n"));
  WriteText(s.arc("CUT.LZH"), one + two.substr(0, two.size() - 4));
  Result r = s.Cmd("LHA s -n2m1r2x1 C:\\ARC\\CUT.LZH *.*");
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(fs::exists(s.arc("CUT.EXE")));
  WriteText(s.arc("OK.LZH"), one + two + std::string(1, '\0'));
  WriteText(s.root() / "VICTIM", "victim\n");
  fs::create_symlink(s.root() / "VICTIM", s.arc("OK.EXE"));
  r = s.Cmd("LHA s -n2m1r2x1 C:\\ARC\\OK.LZH *.*");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(s.root() / "VICTIM"), "victim\n");
  EXPECT_FALSE(fs::is_symlink(s.arc("OK.EXE")));
  EXPECT_EQ(ReadText(s.arc("OK.EXE")).substr(0, 10), "#!/bin/sh\n");
  EXPECT_EQ(s.LzhNames("OK.EXE"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

// A lead byte before a byte that cannot be a trail byte is a single byte,
// here and in the drive layer alike: "AB\x81/../OK.TXT" holds "..".
TEST(Hostile, ALeadByteBeforeASlashIsASingleByte) {
  MemberPath p = SplitMemberPath("AB\x81/../OK.TXT");
  EXPECT_EQ(p.components, (std::vector<std::string>{"AB\x81", "..", "OK.TXT"}));
  EXPECT_FALSE(RefusalReason(p).empty());
  EXPECT_EQ(LastComponent("AB\x81/OK.TXT"), "OK.TXT");
  EXPECT_TRUE(EndsWithSeparator("AB\x81/"));
  EXPECT_FALSE(EndsWithSeparator("AB\x81\\"));  // 5Ch is a trail byte
  Sandbox s;
  WriteText(s.root() / "d/OK.TXT", "sibling\n");
  WriteText(s.arc("L.LZH"), Level0Member("AB\x81/../OK.TXT", "-lh0-", "pwn\n", Crc16Of("pwn\n")) + std::string(1, '\0'));
  Result r = s.Cmd("LHA x -m0x1 C:\\ARC\\L.LZH D:\\OUT\\ *.*");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(ReadText(s.root() / "d/OK.TXT"), "sibling\n");
  EXPECT_FALSE(fs::exists(s.root() / "d/OUT/OK.TXT"));
}

// Run of a member that is no program: refused with a message, and its text
// never reaches a shell.
TEST(Hostile, RunOfATextMemberIsRefused) {
  Sandbox s;
  fs::path marker = s.root() / "PWNED";
  WriteText(s.work() / "README.TXT", "touch '" + marker.string() + "'\n");
  Result r = s.Cmd("README.TXT", s.work());
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("README.TXT: not a program"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(marker));
}

// The read-only attribute comes along; an over-long name is called that.
TEST(Hostile, ReadOnlyAttributeAndMessagesThatSayWhatHappened) {
  Sandbox s;
  std::string longName(300, 'N');
  PackedData packed;
  packed.method = "-lh0-";
  packed.originalSize = 2;
  packed.crc = Crc16Of("l\n");
  packed.data = {'l', '\n'};
  Bytes longMember = NewLevel2Header(longName, packed);
  longMember.insert(longMember.end(), packed.data.begin(), packed.data.end());
  WriteText(s.arc("R.LZH"), Level0Member("RO.TXT", "-lh0-", "ro\n", Crc16Of("ro\n"), 0x21) +
                                std::string(longMember.begin(), longMember.end()) + std::string(1, '\0'));
  Result r = s.Cmd("LHA e -m0x1 C:\\ARC\\R.LZH D:\\OUT\\ *.*");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(ReadText(s.root() / "d/OUT/RO.TXT"), "ro\n");
  EXPECT_EQ(fs::status(s.root() / "d/OUT/RO.TXT").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_NE(r.err.find("too long"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("outside"), std::string::npos) << r.err;
}

}  // namespace

// ------------------------------------------------- termination signals

namespace {

// zepracmd started in the background, so that a test can signal it in the
// middle of a line.
class Background {
 public:
  Background(const Sandbox& s, const std::string& line, const fs::path& cwd, std::vector<std::string> env = {},
             const std::string& tag = "bg") {
    std::vector<std::string> args{kZepracmd, "/C", line};
    env.insert(env.begin(), {"ZEPRA_DRIVES=C=" + s.root().string() + ";D=" + (s.root() / "d").string(),
                             "ZEPRA_CHILD_DRIVES=", "LC_ALL=C.UTF-8"});
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& x) { return x.starts_with(name + "="); });
      if (!replaced) envs.push_back(entry);
    }
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    out_ = s.root() / ("." + tag + "-out");
    err_ = s.root() / ("." + tag + "-err");
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, kZepracmd.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Background() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  bool started() const { return pid_ > 0; }
  void Signal(int sig) const { ::kill(pid_, sig); }
  // Exit code, or 128 + the signal that ended it.
  int Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string err() const { return ReadText(err_); }
  std::string out() const { return ReadText(out_); }

 private:
  pid_t pid_ = -1;
  fs::path out_, err_;
};

// Polls until the test returns true, for at most 20 seconds.
template <typename Test>
bool WaitFor(Test test) {
  for (int i = 0; i < 2000; ++i) {
    if (test()) return true;
    ::usleep(10000);
  }
  return false;
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Two runs changing one archive at once, the second started a little after
// the first: both changes are in the archive afterwards, each run says what
// it did and nothing else, and no temporary file is left beside it.
struct TwoChanges {
  std::string make;           // archive made from src/A.TXT .. src/F.TXT and src/BIG.DAT
  std::string first, second;  // the two lines
  std::string firstSays, secondSays;
  std::vector<std::string> gone;  // members no longer stored
};

void RunTwoChanges(const TwoChanges& c, const std::function<void(Sandbox&)>& prepare,
                   const std::function<void(const Sandbox&, const std::string&)>& check) {
  for (int delayUs : {0, 300, 2000, 10000, 40000}) {
    Sandbox s;
    for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT"}) s.Src(n, std::string("old ") + n + "\n");
    // A member large enough that a rewrite takes a moment.
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
    s.Src("BIG.DAT", big);
    std::vector<std::string> files{"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT", "BIG.DAT"};
    if (c.make.ends_with(".LZH")) s.MakeLzh(c.make, files);
    if (c.make.ends_with(".ZIP")) s.MakeZip(c.make, files);
    if (c.make.ends_with(".ARC")) s.MakeArc(c.make, files);
    prepare(s);
    const std::string trace = c.first + " / " + c.second + " after " + std::to_string(delayUs) + " us";
    Background one(s, c.first, s.root() / "w1", {}, "one");
    ::usleep(static_cast<useconds_t>(delayUs));
    Background two(s, c.second, s.root() / "w2", {}, "two");
    EXPECT_EQ(one.Wait(), 0) << trace << "\n" << one.err();
    EXPECT_EQ(two.Wait(), 0) << trace << "\n" << two.err();
    EXPECT_NE(one.out().find(c.firstSays), std::string::npos) << trace << "\n" << one.out();
    EXPECT_NE(two.out().find(c.secondSays), std::string::npos) << trace << "\n" << two.out();
    EXPECT_EQ(one.out().find(c.secondSays), std::string::npos) << trace << "\n" << one.out();
    EXPECT_EQ(two.out().find(c.firstSays), std::string::npos) << trace << "\n" << two.out();
    for (const fs::directory_entry& e : fs::directory_iterator(s.root() / "ARC")) {
      EXPECT_EQ(e.path().filename(), c.make) << trace;
    }
    check(s, trace);
  }
}

std::vector<std::string> ListedNames(const Sandbox& s, const std::string& archive) {
  Bytes b;
  std::vector<std::string> out;
  if (!ReadHostFile(s.arc(archive).string(), b)) return out;
  std::string error;
  if (archive.ends_with(".LZH")) {
    LzhArchive a;
    if (ParseLzh(b, a, error)) {
      for (const LzhMember& m : a.members) out.push_back(m.DosPath());
    }
  } else if (archive.ends_with(".ZIP")) {
    ZipArchive z;
    if (ParseZip(b, z, error)) {
      for (const ZipEntry& e : z.entries) out.push_back(e.DosPath());
    }
  } else {
    ArcArchive a;
    if (ParseArc(std::move(b), a, error)) {
      for (const ArcMember& m : a.members) out.push_back(m.name);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Concurrency, TwoDeletesOnOneArchiveBothHappenAndEachSaysItsOwn) {
  NEED_TOOLS("jlha", "zip", "arc");
  const TwoChanges cases[] = {
      {"T.LZH", "LHA d C:\\ARC\\T.LZH A.TXT", "LHA d C:\\ARC\\T.LZH B.TXT", "Deleting  A.TXT", "Deleting  B.TXT", {}},
      {"T.ZIP", "PKZIP -d C:\\ARC\\T.ZIP A.TXT", "PKZIP -d C:\\ARC\\T.ZIP B.TXT", "Deleting: A.TXT", "Deleting: B.TXT", {}},
      {"T.ARC", "PKARC -d C:\\ARC\\T.ARC A.TXT", "PKARC -d C:\\ARC\\T.ARC B.TXT", "A.TXT", "B.TXT", {}},
  };
  for (const TwoChanges& c : cases) {
    RunTwoChanges(
        c,
        [](Sandbox& s) {
          fs::create_directories(s.root() / "w1");
          fs::create_directories(s.root() / "w2");
        },
        [&](const Sandbox& s, const std::string& trace) {
          EXPECT_EQ(ListedNames(s, c.make),
                    (std::vector<std::string>{"BIG.DAT", "C.TXT", "D.TXT", "E.TXT", "F.TXT"}))
              << trace;
        });
  }
}

// The move-back of two edits of one archive, each from its own work
// directory: both new contents are stored, both files moved.
TEST(Concurrency, TwoMoveBacksOnOneArchiveKeepBothEdits) {
  NEED_TOOLS("jlha", "zip", "arc", "lhasa", "unzip");
  const TwoChanges cases[] = {
      {"T.LZH", "LHA m -x1r2 C:\\ARC\\T.LZH X.TXT", "LHA m -x1r2 C:\\ARC\\T.LZH Y.TXT", "X.TXT", "Y.TXT", {}},
      {"T.ZIP", "PKZIP -muPr C:\\ARC\\T.ZIP X.TXT", "PKZIP -muPr C:\\ARC\\T.ZIP Y.TXT", "X.TXT", "Y.TXT", {}},
      {"T.ARC", "PKARC -mu C:\\ARC\\T.ARC X.TXT", "PKARC -mu C:\\ARC\\T.ARC Y.TXT", "X.TXT", "Y.TXT", {}},
  };
  for (const TwoChanges& c : cases) {
    RunTwoChanges(
        c,
        [](Sandbox& s) {
          WriteText(s.root() / "w1/X.TXT", "edit x\n");
          WriteText(s.root() / "w2/Y.TXT", "edit y\n");
        },
        [&](const Sandbox& s, const std::string& trace) {
          EXPECT_EQ(ListedNames(s, c.make), (std::vector<std::string>{"A.TXT", "B.TXT", "BIG.DAT", "C.TXT", "D.TXT",
                                                                      "E.TXT", "F.TXT", "X.TXT", "Y.TXT"}))
              << trace;
          EXPECT_FALSE(fs::exists(s.root() / "w1/X.TXT")) << trace;
          EXPECT_FALSE(fs::exists(s.root() / "w2/Y.TXT")) << trace;
          fs::create_directories(s.root() / "x");
          Result r = s.Cmd(c.make.ends_with(".ARC") ? "PKXARC C:\\ARC\\T.ARC C:\\x\\ *.TXT"
                           : c.make.ends_with(".ZIP") ? "PKUNZIP C:\\ARC\\T.ZIP C:\\x\\ *.TXT"
                                                      : "LHA e C:\\ARC\\T.LZH C:\\x\\ *.TXT");
          EXPECT_EQ(r.status, 0) << trace << "\n" << r.err;
          EXPECT_EQ(ReadText(s.root() / "x/X.TXT"), "edit x\n") << trace;
          EXPECT_EQ(ReadText(s.root() / "x/Y.TXT"), "edit y\n") << trace;
        });
  }
}

// An archive named through a link is changed where it lives, in the
// directory of its target: the link stays a link, nothing is left beside
// either.
TEST(Links, AnArchiveNamedThroughALinkIsChangedWhereItLives) {
  NEED_TOOLS("jlha", "zip", "arc");
  struct Case {
    std::string archive;  // made in real/, linked as ARC/LINK.<ext>
    std::vector<std::string> members;
    std::string line;
    std::vector<std::string> after;  // empty: the target is removed
  } cases[] = {
      {"T.LZH", {"A.TXT", "B.TXT"}, "LHA d C:\\ARC\\LINK.LZH A.TXT", {"B.TXT"}},
      {"T.LZH", {"A.TXT"}, "LHA d C:\\ARC\\LINK.LZH A.TXT", {}},
      {"T.ZIP", {"A.TXT", "B.TXT"}, "PKZIP -d C:\\ARC\\LINK.ZIP A.TXT", {"B.TXT"}},
      {"T.ARC", {"A.TXT", "B.TXT"}, "PKARC -d C:\\ARC\\LINK.ARC A.TXT", {"B.TXT"}},
      {"T.LZH", {"A.TXT"}, "LHA m -x1r2 C:\\ARC\\LINK.LZH X.TXT", {"A.TXT", "X.TXT"}},
      {"T.ZIP", {"A.TXT"}, "PKZIP -muPr C:\\ARC\\LINK.ZIP X.TXT", {"A.TXT", "X.TXT"}},
      {"T.ARC", {"A.TXT"}, "PKARC -mu C:\\ARC\\LINK.ARC X.TXT", {"A.TXT", "X.TXT"}},
  };
  for (const Case& c : cases) {
    Sandbox s;
    s.Src("A.TXT", "a\n");
    s.Src("B.TXT", "b\n");
    WriteText(s.work() / "X.TXT", "x\n");
    if (c.archive.ends_with(".LZH")) s.MakeLzh(c.archive, c.members);
    if (c.archive.ends_with(".ZIP")) s.MakeZip(c.archive, c.members);
    if (c.archive.ends_with(".ARC")) s.MakeArc(c.archive, c.members);
    fs::create_directories(s.root() / "real");
    fs::rename(s.arc(c.archive), s.root() / "real" / c.archive);
    const std::string link = "LINK" + c.archive.substr(1);
    fs::create_symlink("../real/" + c.archive, s.arc(link));
    Result r = s.Cmd(c.line, s.work());
    EXPECT_EQ(r.status, 0) << c.line << "\n" << r.err;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(s.arc(link)))) << c.line;
    EXPECT_EQ(fs::read_symlink(s.arc(link)), fs::path("../real/" + c.archive)) << c.line;
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(s.root() / "real")) left.push_back(e.path().filename());
    if (c.after.empty()) {
      EXPECT_TRUE(left.empty()) << c.line;
      EXPECT_NE(r.out.find("Archive is empty, removed"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(left, std::vector<std::string>{c.archive}) << c.line;
      EXPECT_EQ(ListedNames(s, link), c.after) << c.line;
    }
    std::vector<std::string> beside;
    for (const fs::directory_entry& e : fs::directory_iterator(s.root() / "ARC")) beside.push_back(e.path().filename());
    EXPECT_EQ(beside, std::vector<std::string>{link}) << c.line;
  }
}

// A temporary directory a killed zepracmd left is removed by the next run;
// one whose owner still runs, or is just starting, is kept.
TEST(TempDirs, TheLeftoversOfKilledRunsGoWithTheNextRun) {
  NEED_TOOLS("jlha");
  Sandbox s;
  fs::path tmp = s.root() / "tmp";
  fs::create_directories(tmp);
  // A run that is killed while its archiver works on the copy.
  fs::path bin = s.root() / "bin";
  WriteText(bin / "jlha", "#!/bin/sh\necho $$ > \"$ZT/started\"\nexec sleep 30\n");
  fs::permissions(bin / "jlha", fs::perms::owner_all);
  WriteText(s.work() / "A.TXT", "a\n");
  {
    Background run(s, "LHA a C:\\ARC\\K.LZH A.TXT", s.work(),
                   {"TMPDIR=" + tmp.string(), "ZT=" + s.root().string(),
                    "PATH=" + bin.string() + ":" + std::getenv("PATH")});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(WaitFor([&] { return !ReadText(s.root() / "started").empty(); }));
    run.Signal(SIGKILL);
    run.Wait();
    ::kill(std::stoi(ReadText(s.root() / "started")), SIGKILL);
  }
  std::vector<fs::path> left;
  for (const fs::directory_entry& e : fs::directory_iterator(tmp)) left.push_back(e.path());
  ASSERT_EQ(left.size(), 1u);
  // One whose owner is alive (its marker locked), one just being made (an
  // empty marker), one without a marker.
  auto make = [&](const std::string& name, const std::string& marker) {
    fs::create_directories(tmp / name / "sub");
    WriteText(tmp / name / "sub/COPY.LZH", "copy");
    if (!marker.empty()) WriteText(tmp / name / ".owner", marker == "-" ? "" : marker);
  };
  make("zepracmd-1", "4242\n");
  make("zepracmd-2", "4243\n");
  make("zepracmd-3", "-");
  make("zepracmd-4", "");
  make("zepracmdx-5", "4244\n");
  UniqueFd alive(::open((tmp / "zepracmd-2/.owner").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(alive.get(), LOCK_EX), 0);
  Result r = s.Cmd("LHA l C:\\ARC\\NONE.LZH", s.work(), {"TMPDIR=" + tmp.string()});
  EXPECT_FALSE(fs::exists(left[0])) << left[0];
  EXPECT_FALSE(fs::exists(tmp / "zepracmd-1"));
  EXPECT_TRUE(fs::exists(tmp / "zepracmd-2/sub/COPY.LZH"));
  EXPECT_TRUE(fs::exists(tmp / "zepracmd-3/sub/COPY.LZH"));
  EXPECT_TRUE(fs::exists(tmp / "zepracmd-4/sub/COPY.LZH"));
  EXPECT_TRUE(fs::exists(tmp / "zepracmdx-5/sub/COPY.LZH"));
}

// A move-back takes the files themselves: a link left under a file's name,
// or in place of a directory on its way, is neither read nor removed, and
// nothing it leads to is stored or deleted.
TEST(Safety, AMoveNeverTakesWhatALinkLeadsTo) {
  NEED_TOOLS("jlha", "zip", "arc");
  struct Case {
    std::string archive;
    std::string line;
  } cases[] = {
      {"M.LZH", "LHA m -x1r2 C:\\ARC\\M.LZH A.TXT DOC\\B.TXT"},
      {"M.ZIP", "PKZIP -muPr C:\\ARC\\M.ZIP A.TXT DOC\\B.TXT"},
      {"M.ARC", "PKARC -mu C:\\ARC\\M.ARC A.TXT"},
  };
  for (const Case& c : cases) {
    Sandbox s;
    TempDir outside;
    WriteText(outside.path() / "secret", "secret\n");
    WriteText(outside.path() / "B.TXT", "outside b\n");
    fs::create_symlink(outside.path() / "secret", s.work() / "A.TXT");
    fs::create_directory_symlink(outside.path(), s.work() / "DOC");
    Result r = s.Cmd(c.line, s.work());
    EXPECT_NE(r.status, 0) << c.line;
    EXPECT_EQ(ReadText(outside.path() / "secret"), "secret\n") << c.line;
    EXPECT_EQ(ReadText(outside.path() / "B.TXT"), "outside b\n") << c.line;
    EXPECT_TRUE(fs::is_symlink(s.work() / "A.TXT")) << c.line;
    for (const std::string& m : ListedNames(s, c.archive)) {
      EXPECT_TRUE(m != "A.TXT" && m != "DOC\\B.TXT" && m != "B.TXT") << c.line << ": " << m;
    }
  }
}

// A SIGTERM or SIGHUP to zepracmd reaches the program it runs (Run of a
// member, the editor), which ends with it; zepracmd waits for it and exits
// non-zero, saying so.
TEST(Signals, TermAndHupReachTheRunningProgram) {
  Sandbox s;
  fs::path bin = s.root() / "bin";
  std::string body = "#!/bin/sh\ntrap 'echo TERM > \"$ZT/got\"; exit 7' TERM\ntrap 'echo HUP > \"$ZT/got\"; exit 7' HUP\n"
                     "echo $$ > \"$ZT/started\"\nwhile :; do sleep 0.02; done\n";
  WriteText(s.work() / "LONG.SH", body);
  WriteText(bin / "editor", body);
  fs::permissions(bin / "editor", fs::perms::owner_all);
  WriteText(s.work() / "A.TXT", "a\n");
  struct Case {
    int sig;
    std::string line;
    std::vector<std::string> env;
  } cases[] = {
      {SIGTERM, "LONG.SH", {}},
      {SIGHUP, "LONG.SH", {}},
      {SIGTERM, "VZ C:\\$ZEPRA$\\A.TXT", {"VISUAL=" + (bin / "editor").string()}},
      {SIGHUP, "VZ C:\\$ZEPRA$\\A.TXT", {"VISUAL=" + (bin / "editor").string()}},
  };
  for (Case& c : cases) {
    fs::remove(s.root() / "got");
    fs::remove(s.root() / "started");
    c.env.push_back("ZT=" + s.root().string());
    Background run(s, c.line, s.work(), c.env);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(WaitFor([&] { return !ReadText(s.root() / "started").empty(); })) << c.line;
    pid_t child = std::stoi(ReadText(s.root() / "started"));
    run.Signal(c.sig);
    EXPECT_EQ(run.Wait(), 128 + c.sig) << c.line;
    EXPECT_EQ(ReadText(s.root() / "got"), c.sig == SIGTERM ? "TERM\n" : "HUP\n") << c.line;
    EXPECT_TRUE(ProcessGone(child)) << c.line;
    EXPECT_NE(run.err().find("interrupted"), std::string::npos) << run.err();
  }
}

// A program that ignores the signal is ended after a grace period, so the
// shutdown never hangs on it.
TEST(Signals, AProgramThatIgnoresTermIsEndedAfterAGrace) {
  Sandbox s;
  WriteText(s.work() / "STUBBORN.SH",
            "#!/bin/sh\ntrap '' TERM\necho $$ > \"$ZT/started\"\nwhile :; do sleep 0.02; done\n");
  Background run(s, "STUBBORN.SH", s.work(), {"ZT=" + s.root().string()});
  ASSERT_TRUE(WaitFor([&] { return !ReadText(s.root() / "started").empty(); }));
  pid_t child = std::stoi(ReadText(s.root() / "started"));
  auto start = std::chrono::steady_clock::now();
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 128 + SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_TRUE(ProcessGone(child));
}

// A break key (SIGINT, as the terminal sends it) during an extraction stops
// it as SIGTERM does: the member's file is there whole or not at all, and
// nothing else is left in the destination.
TEST(Signals, ABreakDuringAnExtractionLeavesNothingThatLooksWhole) {
  NEED_TOOLS("jlha");
  Sandbox s;
  // Zeros: small to pack, and long enough to unpack for the break to land.
  const std::string big(40 * 1024 * 1024, '\0');
  s.Src("BIG.DAT", big);
  s.MakeLzh("B.LZH", {"BIG.DAT"});
  const fs::path out = s.root() / "d/OUT";
  int stopped = 0;
  for (int attempt = 0; attempt < 3 && stopped == 0; ++attempt) {
    fs::remove_all(out);
    fs::create_directories(out);
    Background run(s, "LHA e -m0x1 C:\\ARC\\B.LZH D:\\OUT\\ BIG.DAT", s.work());
    ASSERT_TRUE(run.started());
    // Once the member's file is begun.
    WaitFor([&] { return !fs::is_empty(out); });
    run.Signal(SIGINT);
    const int status = run.Wait();
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename());
    if (status == 128 + SIGINT) {
      ++stopped;
      EXPECT_NE(run.err().find("interrupted"), std::string::npos) << run.err();
    }
    if (left.empty()) continue;
    ASSERT_EQ(left.size(), 1u) << left[0];
    EXPECT_EQ(left[0], "BIG.DAT");
    EXPECT_EQ(ReadText(out / "BIG.DAT").size(), big.size()) << "a truncated file under the member's name";
  }
  EXPECT_GT(stopped, 0) << "no break arrived during the extraction";
}

// A termination at any point of a long move-back or delete leaves the
// archive as it was (and the moved file in place) or fully updated (and the
// file gone), and no temporary file anywhere.
TEST(Signals, AnArchiveBeingRewrittenIsLeftWholeOrUpdated) {
  Sandbox s;
  std::string big(12 * 1024 * 1024, '\0');
  std::uint32_t x = 12345;
  for (char& c : big) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  s.Src("A.TXT", "a\n");
  s.Src("BIG.DAT", big);
  struct Case {
    std::vector<const char*> tools;
    std::string archive;
    std::string line;
    bool move;  // else a delete of BIG.DAT
  } cases[] = {
      {{"jlha"}, "M.LZH", "LHA m -n2x1r2 C:\\ARC\\M.LZH BIG.DAT", true},
      {{"zip"}, "M.ZIP", "PKZIP -muPr C:\\ARC\\M.ZIP BIG.DAT >nul", true},
      {{"arc"}, "M.ARC", "PKARC -mu C:\\ARC\\M.ARC  C:\\$ZEPRA$\\BIG.DAT >nul", true},
      {{"jlha"}, "D.LZH", "LHA d -n2 C:\\ARC\\D.LZH BIG.DAT", false},
      {{"zip"}, "D.ZIP", "PKZIP -d C:\\ARC\\D.ZIP BIG.DAT", false},
      {{"arc"}, "D.ARC", "PKARC -d C:\\ARC\\D.ARC BIG.DAT", false},
  };
  fs::path tmp = s.root() / "tmp";
  fs::create_directories(tmp);
  for (const Case& c : cases) {
    if (!std::all_of(c.tools.begin(), c.tools.end(), HaveTool)) continue;
    int stopped = 0;
    for (int delayMs : {0, 20, 150, 600}) {
      std::string where = c.line + " after " + std::to_string(delayMs) + " ms";
      fs::remove(s.arc(c.archive));
      std::vector<std::string> members = c.move ? std::vector<std::string>{"A.TXT"} : std::vector<std::string>{"A.TXT", "BIG.DAT"};
      if (c.archive.ends_with("LZH")) s.MakeLzh(c.archive, members);
      if (c.archive.ends_with("ZIP")) s.MakeZip(c.archive, members);
      if (c.archive.ends_with("ARC")) s.MakeArc(c.archive, members);
      std::string before = ReadText(s.arc(c.archive));
      if (c.move) WriteText(s.work() / "BIG.DAT", big);
      Background run(s, c.line, s.work(), {"TMPDIR=" + tmp.string()});
      ASSERT_TRUE(run.started());
      // The signal while a host tool works, where there is one.
      if (c.move) WaitFor([&] { return !fs::is_empty(tmp); });
      ::usleep(static_cast<useconds_t>(delayMs) * 1000);
      run.Signal(SIGTERM);
      int status = run.Wait();
      std::string after = ReadText(s.arc(c.archive));
      if (after == before) {
        ++stopped;
        EXPECT_NE(status, 0) << where;
        if (c.move) {
          EXPECT_EQ(ReadText(s.work() / "BIG.DAT"), big) << where;
        }
      } else {
        // Fully updated: the new member there with its content, or the deleted one gone.
        Result r = s.Cmd((c.archive.ends_with("LZH") ? "LHA e -m0x1 C:\\ARC\\" :
                          c.archive.ends_with("ZIP") ? "PKUNZIP -d C:\\ARC\\" : "PKXARC  C:\\ARC\\") +
                         c.archive + " D:\\CHECK\\ *.*");
        EXPECT_EQ(r.status, 0) << where << "\n" << r.err;
        EXPECT_EQ(ReadText(s.root() / "d/CHECK/A.TXT"), "a\n") << where;
        EXPECT_EQ(fs::exists(s.root() / "d/CHECK/BIG.DAT"), c.move) << where;
        if (c.move) {
          EXPECT_EQ(ReadText(s.root() / "d/CHECK/BIG.DAT"), big) << where;
          EXPECT_FALSE(fs::exists(s.work() / "BIG.DAT")) << where;
        }
        fs::remove_all(s.root() / "d/CHECK");
      }
      EXPECT_TRUE(fs::is_empty(tmp)) << where << ": " << fs::directory_iterator(tmp)->path();
      std::vector<std::string> beside;
      for (const auto& e : fs::directory_iterator(s.root() / "ARC")) {
        if (e.path().filename() != c.archive && e.path().filename() != "D.LZH" && e.path().filename() != "D.ZIP" &&
            e.path().filename() != "D.ARC" && e.path().filename() != "M.LZH" && e.path().filename() != "M.ZIP" &&
            e.path().filename() != "M.ARC") {
          beside.push_back(e.path().filename().string());
        }
      }
      EXPECT_TRUE(beside.empty()) << where << ": " << beside.front();
      fs::remove(s.work() / "BIG.DAT");
    }
    // Signalled as soon as the packer has started, a move is stopped.
    if (c.move) {
      EXPECT_GT(stopped, 0) << c.line;
    }
  }
}

}  // namespace

// ------------------------------------------------- progress

namespace {

// zepracmd with its standard output on a pseudo-terminal: what it printed.
std::string OutputOnTerminal(const Sandbox& s, const std::string& line) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "<no pty>";
  std::string slave = ::ptsname(master);
  std::string script = "ZEPRA_DRIVES='C=" + s.root().string() + ";D=" + (s.root() / "d").string() +
                       "' ZEPRA_CHILD_DRIVES= exec \"$0\" /C \"$1\" > '" + slave + "'";
  std::string out;
  pid_t pid = 0;
  std::vector<std::string> args{"/bin/sh", "-c", script, kZepracmd, line};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) return "<no start>";
  char buf[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 200) > 0) {
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        out.append(buf, static_cast<std::size_t>(n));
        continue;
      }
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
  }
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(master);
  return out;
}

}  // namespace

// A line per member as the DOS tools printed; a big member's line carries a
// running percentage, redrawn in place, only on a terminal; >nul prints
// nothing.
TEST(Progress, ALinePerMemberAndAPercentageOnATerminal) {
  Sandbox s;
  std::string big;
  for (int i = 0; big.size() < 5 * 1024 * 1024; ++i) big += std::to_string(i) + "\n";
  s.Src("BIG.DAT", big);
  s.Src("A.TXT", "a\n");
  struct Case {
    std::vector<const char*> tools;
    std::string archive;
    std::string line;
    std::string lines;  // to a file
  } cases[] = {
      {{"jlha"}, "P.LZH", "LHA e -m0x1 C:\\ARC\\P.LZH D:\\OUT\\ *.*", "Melting  BIG.DAT\nMelting  A.TXT\n"},
      {{"zip"}, "P.ZIP", "PKUNZIP -d C:\\ARC\\P.ZIP D:\\OUT\\ *.*", "  Extracting: BIG.DAT\n  Extracting: A.TXT\n"},
      // arc keeps its members sorted.
      {{"arc", "nomarch"}, "P.ARC", "PKXARC  C:\\ARC\\P.ARC D:\\OUT\\ *.*", "Extracting: A.TXT\nExtracting: BIG.DAT\n"},
  };
  for (const Case& c : cases) {
    if (!std::all_of(c.tools.begin(), c.tools.end(), HaveTool)) continue;
    if (c.archive.ends_with("LZH")) s.MakeLzh(c.archive, {"BIG.DAT", "A.TXT"});
    if (c.archive.ends_with("ZIP")) s.MakeZip(c.archive, {"BIG.DAT", "A.TXT"});
    if (c.archive.ends_with("ARC")) s.MakeArc(c.archive, {"BIG.DAT", "A.TXT"});
    // Each run into an empty destination: these lines ask before they
    // replace a file.
    fs::remove_all(s.root() / "d/OUT");
    Result r = s.Cmd(c.line);
    EXPECT_EQ(r.status, 0) << c.line << "\n" << r.err;
    EXPECT_EQ(r.out, c.lines) << c.line;
    EXPECT_EQ(ReadText(s.root() / "d/OUT/BIG.DAT"), big) << c.line;
    fs::remove_all(s.root() / "d/OUT");
    r = s.Cmd(c.line + " >nul");
    EXPECT_EQ(r.status, 0) << c.line;
    EXPECT_EQ(r.out, "") << c.line;
    fs::remove_all(s.root() / "d/OUT");
    std::string shown = OutputOnTerminal(s, c.line);
    std::string first = c.lines.substr(0, c.lines.find('\n'));
    std::string second = c.lines.substr(first.size() + 1, c.lines.size() - first.size() - 2);
    if (second.ends_with("BIG.DAT")) std::swap(first, second);
    // Redrawn in place while it grows, then the plain line.
    EXPECT_NE(shown.find(first + "   0%\r"), std::string::npos) << c.line << ": " << shown.substr(0, 200);
    EXPECT_NE(shown.find(first + " 100%\r" + first + "     \r\n"), std::string::npos) << c.line;
    EXPECT_NE(shown.find(second + "\r\n"), std::string::npos) << c.line;
    EXPECT_EQ(shown.find(second + " "), std::string::npos) << c.line;
  }
}

// LHA's -n2, which the program's quiet LZH lines carry instead of >nul:
// nothing on standard output, errors still on standard error.
TEST(Progress, LhaN2PrintsNoMemberLines) {
  if (!HaveTool("jlha")) GTEST_SKIP() << "jlha is not installed";
  Sandbox s;
  s.Src("A.TXT", "a\n");
  s.Src("B.TXT", "b\n");
  s.MakeLzh("P.LZH", {"A.TXT", "B.TXT"});
  Result r = s.Cmd("LHA e -x0n2m1p C:\\ARC\\P.LZH D:\\OUT\\ A.TXT");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadText(s.root() / "d/OUT/A.TXT"), "a\n");
  r = s.Cmd("LHA e -x0n2m1p C:\\ARC\\P.LZH D:\\OUT\\ NONE.TXT");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(r.err.empty());
  r = s.Cmd("LHA e -x0n1m1p C:\\ARC\\P.LZH D:\\OUT\\ B.TXT");
  EXPECT_EQ(r.out, "Melting  B.TXT\n");
}

// A move-back that meets a full disk (here a file size limit the rewritten
// archive goes over) leaves the archive and the file as they were, and says
// why.
TEST(Failures, AMoveBackThatMeetsAFullDiskLosesNothing) {
  std::string noise(60000, '\0');
  std::uint32_t x = 99;
  for (char& c : noise) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  struct Case {
    std::vector<const char*> tools;
    std::string archive;
    std::string line;
  } cases[] = {
      {{"jlha"}, "F.LZH", "LHA m -n2x1r2 C:\\ARC\\F.LZH NEW.DAT"},
      {{"zip"}, "F.ZIP", "PKZIP -muPr C:\\ARC\\F.ZIP NEW.DAT >nul"},
      {{"arc"}, "F.ARC", "PKARC -mu C:\\ARC\\F.ARC  C:\\$ZEPRA$\\NEW.DAT >nul"},
  };
  for (const Case& c : cases) {
    if (!std::all_of(c.tools.begin(), c.tools.end(), HaveTool)) continue;
    Sandbox s;
    s.Src("OLD.DAT", noise);
    if (c.archive.ends_with("LZH")) s.MakeLzh(c.archive, {"OLD.DAT"});
    if (c.archive.ends_with("ZIP")) s.MakeZip(c.archive, {"OLD.DAT"});
    if (c.archive.ends_with("ARC")) s.MakeArc(c.archive, {"OLD.DAT"});
    std::string before = ReadText(s.arc(c.archive));
    std::string fresh = noise;
    std::reverse(fresh.begin(), fresh.end());
    WriteText(s.work() / "NEW.DAT", fresh);
    // 100 KB a file: the staged copy fits, the rewritten archive does not.
    std::string script = "trap '' XFSZ; ulimit -f 200 && exec \"$0\" /C \"$1\"";
    Result r = s.Host({"/bin/sh", "-c", script, kZepracmd, c.line}, s.work());
    EXPECT_NE(r.status, 0) << c.line;
    EXPECT_EQ(ReadText(s.arc(c.archive)), before) << c.line;
    EXPECT_EQ(ReadText(s.work() / "NEW.DAT"), fresh) << c.line;
    EXPECT_EQ(std::distance(fs::directory_iterator(s.root() / "ARC"), fs::directory_iterator()), 1) << c.line;
    EXPECT_NE(r.err.find("too large for the destination"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("is as it was"), std::string::npos) << r.err;
  }
}

// A host archiver that fails says what it said and how it ended; one that
// hangs is stopped with the line; either way the archive is as it was.
TEST(Failures, AFailingOrHangingArchiverIsNamedAndChangesNothing) {
  NEED_TOOLS("zip");
  Sandbox s;
  s.Src("A.TXT", "a\n");
  s.MakeZip("A.ZIP", {"A.TXT"});
  std::string before = ReadText(s.arc("A.ZIP"));
  fs::path bin = s.root() / "bin";
  WriteText(s.work() / "NEW.TXT", "new\n");
  std::string path = "PATH=" + bin.string() + ":" + std::getenv("PATH");
  WriteText(bin / "zip", "#!/bin/sh\necho 'zip error: pretended' >&2\nexit 12\n");
  fs::permissions(bin / "zip", fs::perms::owner_all);
  Result r = s.Cmd("PKZIP -muPr C:\\ARC\\A.ZIP NEW.TXT >nul", s.work(), {path});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("zip error: pretended (exit status 12)"), std::string::npos) << r.err;
  EXPECT_EQ(ReadText(s.arc("A.ZIP")), before);
  EXPECT_TRUE(fs::exists(s.work() / "NEW.TXT"));
  WriteText(bin / "zip", "#!/bin/sh\necho $$ > \"$ZT/started\"\nwhile :; do sleep 0.02; done\n");
  Background run(s, "PKZIP -muPr C:\\ARC\\A.ZIP NEW.TXT >nul", s.work(), {path, "ZT=" + s.root().string()});
  ASSERT_TRUE(WaitFor([&] { return !ReadText(s.root() / "started").empty(); }));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 128 + SIGTERM);
  EXPECT_NE(run.err().find("interrupted"), std::string::npos) << run.err();
  EXPECT_EQ(ReadText(s.arc("A.ZIP")), before);
  EXPECT_TRUE(fs::exists(s.work() / "NEW.TXT"));
}

// zip writes the new form of a big archive beside it, on its file system,
// and nothing of the archive's size goes to the temporary directory; a run
// killed while zip works leaves the archive as it was, and its private
// directory beside it goes with the next rewrite of that archive.
TEST(Failures, ZipRewritesBesideTheArchiveAndAKilledRunLeavesNothingForLong) {
  NEED_TOOLS("zip");
  Sandbox s;
  std::string big(3 * 1024 * 1024, '\0');
  std::uint32_t x = 7;
  for (char& c : big) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  s.Src("A.TXT", "a\n");
  s.Src("BIG.DAT", big);
  s.MakeZip("A.ZIP", {"A.TXT", "BIG.DAT"});
  fs::path tmp = s.root() / "tmp";
  fs::path bin = s.root() / "bin";
  fs::create_directories(tmp);
  // A zip that notes its arguments and what the temporary directory holds,
  // and hangs while a file says so.
  WriteText(bin / "zip", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$ZT/args\"\ndu -sb \"$TMPDIR\" | cut -f1 > \"$ZT/tmpsize\"\n"
                         "if [ -e \"$ZT/hang\" ]; then echo $$ > \"$ZT/started\"; while :; do sleep 0.02; done; fi\n"
                         "exec '" + FindHostProgram("zip") + "' \"$@\"\n");
  fs::permissions(bin / "zip", fs::perms::owner_all);
  std::vector<std::string> env{"PATH=" + bin.string() + ":" + std::getenv("PATH"), "ZT=" + s.root().string(),
                               "TMPDIR=" + tmp.string()};
  auto beside = [&] { return std::distance(fs::directory_iterator(s.root() / "ARC"), fs::directory_iterator()); };

  WriteText(s.work() / "A.TXT", "edited\n");
  Result r = s.Cmd("PKZIP -uPr C:\\ARC\\A.ZIP A.TXT >nul", s.work(), env);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> args;
  {
    std::ifstream in(s.root() / "args");
    for (std::string line; std::getline(in, line);) args.push_back(line);
  }
  auto b = std::find(args.begin(), args.end(), "-b");
  ASSERT_TRUE(b != args.end() && b + 1 != args.end()) << r.err;
  EXPECT_EQ(fs::path(b[1]).parent_path(), s.root() / "ARC");
  EXPECT_LT(std::stoul(ReadText(s.root() / "tmpsize")), big.size());
  EXPECT_EQ(beside(), 1);
  ASSERT_EQ(s.Cmd("PKUNZIP C:\\ARC\\A.ZIP D:\\CHECK\\ *.*").status, 0);
  EXPECT_EQ(ReadText(s.root() / "d/CHECK/A.TXT"), "edited\n");
  EXPECT_EQ(ReadText(s.root() / "d/CHECK/BIG.DAT"), big);

  const std::string before = ReadText(s.arc("A.ZIP"));
  WriteText(s.work() / "A.TXT", "again\n");
  WriteText(s.root() / "hang", "");
  {
    Background run(s, "PKZIP -uPr C:\\ARC\\A.ZIP A.TXT >nul", s.work(), env);
    ASSERT_TRUE(WaitFor([&] { return !ReadText(s.root() / "started").empty(); }));
    run.Signal(SIGKILL);
    run.Wait();
    ::kill(static_cast<pid_t>(std::stol(ReadText(s.root() / "started"))), SIGKILL);
  }
  EXPECT_EQ(ReadText(s.arc("A.ZIP")), before);
  EXPECT_EQ(beside(), 2);
  fs::remove(s.root() / "hang");
  r = s.Cmd("PKZIP -uPr C:\\ARC\\A.ZIP A.TXT >nul", s.work(), env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(beside(), 1);
  EXPECT_NE(ReadText(s.arc("A.ZIP")), before);
}

// Run of a DOS program without a display: DOSBox on SDL's dummy drivers,
// the work directory as its C:, the program's output shown afterwards.
TEST(HostPrograms, ADosProgramRunsUnderDosBoxWithoutADisplay) {
  NEED_TOOLS("dosbox");
  Sandbox s;
  // mov dx,010Bh; mov ah,09h; int 21h; mov ax,4C00h; int 21h; the text.
  WriteText(s.work() / "HELLO.COM", std::string("\xBA\x0B\x01\xB4\x09\xCD\x21\xB4\x4C\xCD\x21", 11) +
                                        "Hello from DOS\r\nsecond line\r\n$");
  std::vector<std::string> env{"DISPLAY=", "WAYLAND_DISPLAY=", "HOME=" + s.root().string()};
  Result r = s.Cmd("HELLO.COM", s.work(), env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Hello from DOS\nsecond line\n");
  // Nothing is left beside the program.
  EXPECT_EQ(std::distance(fs::directory_iterator(s.work()), fs::directory_iterator()), 1);
  // A name DOSBox's command line would read as a command is not handed to it.
  fs::copy_file(s.work() / "HELLO.COM", s.work() / "A|B.COM");
  r = s.Cmd("A|B.COM", s.work(), env);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("cannot be run under DOSBox"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// ARC members are cut from one decoder stream as it comes: a member whose
// header lies about its size (the stream no longer adds up) fails alone,
// and the members after it are still extracted whole.
TEST(Hostile, AnArcMemberThatLiesAboutItsSizeFailsAlone) {
  NEED_TOOLS("arc", "nomarch");
  Sandbox s;
  std::string a, b, c;
  for (int i = 0; i < 3000; ++i) a += std::to_string(i) + "\n";
  for (int i = 0; i < 20000; ++i) b += std::to_string(i * 7) + "\n";
  for (int i = 0; i < 4000; ++i) c += std::to_string(i * 3) + "\n";
  s.Src("A.TXT", a);
  s.Src("B.TXT", b);
  s.Src("C.TXT", c);
  s.MakeArc("L.ARC", {"A.TXT", "B.TXT", "C.TXT"});
  for (int delta : {100, -100}) {
    std::string bytes = ReadText(s.arc("L.ARC"));
    std::size_t h = bytes.find("B.TXT") - 2;
    std::uint32_t size = static_cast<unsigned char>(bytes[h + 25]) | static_cast<unsigned char>(bytes[h + 26]) << 8 |
                         static_cast<unsigned char>(bytes[h + 27]) << 16;
    std::string lying = bytes;
    lying.replace(h + 25, 4, Le32(static_cast<std::uint32_t>(static_cast<int>(size) + delta)));
    WriteText(s.arc("LIE.ARC"), lying);
    fs::remove_all(s.root() / "d/OUT");
    Result r = s.Cmd("PKXARC  C:\\ARC\\LIE.ARC D:\\OUT\\ *.*");
    EXPECT_NE(r.status, 0) << delta;
    EXPECT_NE(r.err.find("B.TXT"), std::string::npos) << r.err;
    EXPECT_EQ(ReadText(s.root() / "d/OUT/A.TXT"), a) << delta;
    EXPECT_EQ(ReadText(s.root() / "d/OUT/C.TXT"), c) << delta;
    EXPECT_FALSE(fs::exists(s.root() / "d/OUT/B.TXT")) << delta;
    EXPECT_EQ(r.out, "Extracting: A.TXT\nExtracting: C.TXT\n") << delta;
    EXPECT_EQ(std::distance(fs::directory_iterator(s.root() / "d/OUT"), fs::directory_iterator()), 2) << delta;
  }
}

// ---------------------------------------------------------------- by hand

// "LHA l": every stored path with its figures and a total line; a name that
// matches nothing is said and ends with 1; nothing is written anywhere.
TEST(ByHand, LhaListsAnArchive) {
  NEED_TOOLS("jlha");
  Sandbox s;
  s.Src("README.TXT", std::string(500, 'r'));
  s.Src("DOC/GUIDE.TXT", "guide\n");
  s.Src("LONGER_NAME_THAN_FOURTEEN.TXT", "x");
  s.MakeLzh("L.LZH", {"README.TXT", "DOC/GUIDE.TXT", "LONGER_NAME_THAN_FOURTEEN.TXT"});
  const auto before = s.Snapshot({});
  Result r = s.Cmd("LHA l C:\\ARC\\L.LZH");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("\nREADME.TXT          500"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nDOC\\GUIDE.TXT         6"), std::string::npos) << r.out;
  // A path wider than its column stands on a line of its own.
  EXPECT_NE(r.out.find("\nLONGER_NAME_THAN_FOURTEEN.TXT\n              "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n       3 files      507"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" -lh0- "), std::string::npos) << r.out;

  // From the archive's directory, by relative name and without the
  // extension, as LHA took it; names pick members.
  r = s.Cmd("LHA l L GUIDE.TXT", s.root() / "ARC");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("README.TXT"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n       1 file         6"), std::string::npos) << r.out;

  // A list file names them too.
  WriteText(s.root() / "NAMES.LST", "README.TXT\r\nDOC\\GUIDE.TXT\r\n");
  r = s.Cmd("LHA l C:\\ARC\\L.LZH @C:\\NAMES.LST");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n       2 files      506"), std::string::npos) << r.out;
  fs::remove(s.root() / "NAMES.LST");

  r = s.Cmd("LHA l C:\\ARC\\L.LZH NOPE.TXT");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("NOPE.TXT"), std::string::npos) << r.err;
  EXPECT_EQ(s.Snapshot({}), before);

  WriteText(s.arc("JUNK.LZH"), "not an archive at all");
  r = s.Cmd("LHA l C:\\ARC\\JUNK.LZH");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("not an LZH archive"), std::string::npos) << r.err;
  r = s.Cmd("LHA l C:\\ARC\\NONE.LZH");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("not found"), std::string::npos) << r.err;
}

// --help and --version: the host's conventions, on standard output, exit 0;
// output that cannot be written is no success.
TEST(ByHand, HelpAndVersion) {
  Sandbox s;
  Result r = s.Host({kZepracmd, "--help"}, s.root());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("Usage: zepracmd /C LINE\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("man zepracmd"), std::string::npos) << r.out;
  r = s.Host({kZepracmd, "--version"}, s.root());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("zepracmd ", 0), 0u) << r.out;
  EXPECT_EQ(r.out.back(), '\n');
  SpawnOptions full;
  full.stdoutPath = "/dev/full";
  for (const char* arg : {"--help", "--version"}) EXPECT_EQ(Spawn({kZepracmd, arg}, full).status, 1) << arg;
  // Anything else is a DOS line or the usage.
  r = s.Host({kZepracmd, "--help", "x"}, s.root());
  EXPECT_EQ(r.status, 2);
}

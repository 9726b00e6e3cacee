// Names as a Linux disk holds them, through the real program in tmux with
// the real zepracmd: case twins among folders and files, blanks in paths and
// member names. A recording command processor keeps every line the program
// hands over, so the exact lines can be checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "catalog/fixtures.h"
#include "text/sjis.h"
#include "tmux_session.h"

namespace zepra::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kZepra = ZEPRA_BIN_DIR "/zepra";
constexpr const char* kZepracmd = ZEPRA_BIN_DIR "/zepracmd";
constexpr const char* kCatalog = ZEPRA_BIN_DIR "/zepra-catalog";

std::uint16_t Crc16(std::string_view data) {
  unsigned crc = 0;
  for (unsigned char b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
  }
  return static_cast<std::uint16_t>(crc);
}

// A stored LZH member: its bytes as they are.
std::string Stored(const std::string& name, const std::string& data) {
  return test::LzhMember().level(2).name(name).method("-lh0-").data(data).crc(Crc16(data)).bytes();
}

// 日本語 メモ.txt in code page 932, and in UTF-8 as it lands on the disk.
const std::string kMemoSjis = "\x93\xFA\x96\x7B\x8C\xEA \x83\x81\x83\x82.txt";
const std::string kMemoUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE3\x83\xA1\xE3\x83\xA2.txt";

class NamesE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"tmux", "jlha", "zip", "unzip", "lhasa"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    if (!fs::exists(kZepra) || !fs::exists(kZepracmd)) GTEST_SKIP() << "build/bin is not built";
    ASSERT_FALSE(dir_.path().empty());
    work_ = dir_.path() / "work";
    tmp_ = dir_.path() / "tmp";
    bin_ = dir_.path() / "bin";
    for (const fs::path& d : {work_, tmp_, bin_}) fs::create_directories(d);
    // The command processor the program runs: it writes down the line, then
    // hands it to zepracmd.
    comspec_ = dir_.path() / "record";
    WriteFile(comspec_, "#!/bin/sh\nprintf '%s\\n' \"$2\" >> " + ShellQuote((dir_.path() / "lines").string()) +
                            "\nexec " + ShellQuote(kZepracmd) + " \"$@\"\n");
    fs::permissions(comspec_, fs::perms::owner_all);
  }

  // Runs a shell command in dir (the work folder unless given).
  void Sh(const std::string& command, const fs::path& in = {}) {
    const fs::path where = in.empty() ? work_ : in;
    fs::create_directories(where);
    ASSERT_EQ(std::system(("cd " + ShellQuote(where.string()) + " && (" + command + ") >/dev/null 2>&1").c_str()), 0)
        << command;
  }

  std::unique_ptr<TmuxSession> Launch(const std::string& arguments) {
    fs::remove(dir_.path() / "exit");
    const fs::path script = dir_.path() / "run.sh";
    WriteFile(script, "cd " + ShellQuote(work_.string()) + "\nenv TERM=xterm-256color TMPDIR=" + tmp_.string() +
                          " PATH=" + bin_.string() + ":$PATH COMSPEC=" + ShellQuote(comspec_.string()) + " " + kZepra + " " + arguments + " 2> " +
                          (dir_.path() / "stderr").string() + "\necho $? > " + (dir_.path() / "exit").string() +
                          "\nsleep 60\n");
    const fs::path server = dir_.path() / ("tmux" + std::to_string(launches_++));
    fs::create_directories(server);
    return std::make_unique<TmuxSession>(server, "sh " + ShellQuote(script.string()));
  }

  std::unique_ptr<TmuxSession> Start(const std::string& arguments) {
    auto session = Launch(arguments);
    EXPECT_TRUE(WaitForList(*session)) << session->Show().Dump();
    return session;
  }

  static bool WaitForList(const TmuxSession& session) {
    return session.WaitFor([](const Screen& s) {
      return s.Text(30, 1, 11) == "ZEPRA V2.13" && s.Text(43, 3, 1) != " " && !Shows(s, kPleaseWait);
    });
  }
  static bool Shows(const Screen& s, const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
      if (s.Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
  static void Key(const TmuxSession& session, const std::string& key, const std::function<bool(const Screen&)>& done) {
    session.Send(key);
    ASSERT_TRUE(session.WaitFor(done)) << "after " << key << "\n" << session.Show().Dump();
  }
  // A cursor key, waited for until the bar has moved (the list drops keys
  // typed ahead, so the next key must not come before).
  static void Move(const TmuxSession& session, const std::string& key) {
    EXPECT_TRUE(session.SendAndWaitForChange(key, std::chrono::seconds(5)))
        << "the bar did not move on " << key << "\n" << session.Show().Dump();
  }

  static void Down(const TmuxSession& session) { Move(session, "Down"); }
  static void Confirm(const TmuxSession& session) {
    ASSERT_TRUE(session.WaitFor([](const Screen& s) { return Shows(s, "Y:\u306F\u3044"); })) << session.Show().Dump();
    session.Send("y");
  }
  static void PressAnyKey(const TmuxSession& session) {
    ASSERT_TRUE(session.WaitFor([](const Screen& s) { return Shows(s, kPressAnyKey); })) << session.Show().Dump();
    session.Send("Space");
    ASSERT_TRUE(WaitForList(session)) << session.Show().Dump();
  }
  // View of the current member: its first line on the screen, then back.
  static void ViewShows(const TmuxSession& session, const std::string& text) {
    Key(session, "v", [&](const Screen& s) { return Shows(s, text); });
    session.Send("Escape");
    ASSERT_TRUE(WaitForList(session)) << session.Show().Dump();
  }
  static void Extract(const TmuxSession& session, const fs::path& to) {
    Key(session, "u", [](const Screen& s) { return s.Text(6, 16, 6) == "\u89E3\u51CD\u5148"; });  // 解凍先
    session.Send("-l " + ShellQuote(to.string()));
    session.Send("Enter");
    PressAnyKey(session);
  }
  void Quit(const TmuxSession& session, const std::string& code = "0") {
    session.Send("q");
    ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
    EXPECT_EQ(ReadFile(dir_.path() / "exit"), code + "\n") << ReadFile(dir_.path() / "stderr");
    EXPECT_TRUE(fs::is_empty(tmp_)) << "left behind in " << tmp_;
  }
  std::string Lines() const { return fs::exists(dir_.path() / "lines") ? ReadFile(dir_.path() / "lines") : ""; }
  static std::string Members(const fs::path& zip) {
    return Capture("unzip -Z1 " + ShellQuote(zip.string()) + " 2>/dev/null");
  }

  static inline const std::string kPressAnyKey = "\u3069\u308C\u304B\u30AD\u30FC\u3092\u62BC\u3057\u3066";
  static inline const std::string kPleaseWait = "\u3057\u3070\u3089\u304F";

  TempDir dir_;
  fs::path work_, tmp_, bin_, comspec_;
  int launches_ = 0;
};

// Foo/a.zip beside FOO/a.zip: the one named is listed, viewed, extracted
// into the twin folder named, and changed; the other stays byte for byte.
TEST_F(NamesE2eTest, TheCaseTwinNamedIsTheOneReadAndChanged) {
  WriteFile(work_ / "src/x.txt", "x of Foo\n");
  WriteFile(work_ / "src/y.txt", "y of Foo\n");
  WriteFile(work_ / "src/p.txt", "p of FOO\n");
  for (const char* d : {"Foo", "FOO"}) fs::create_directories(work_ / d);
  Sh("zip -q ../Foo/a.zip x.txt y.txt && zip -q ../FOO/a.zip p.txt", work_ / "src");
  const std::string twinBytes = ReadFile(work_ / "FOO/a.zip");
  fs::create_directories(dir_.path() / "out/Foo");
  fs::create_directories(dir_.path() / "out/FOO");

  auto session = Start("Foo/a.zip");
  EXPECT_EQ(session->Show().Text(4, 5, 12), "X       .TXT");
  EXPECT_EQ(session->Show().Text(17, 3, 3), "  2");
  ViewShows(*session, "x of Foo");
  Extract(*session, dir_.path() / "out/Foo");
  Key(*session, "d", [](const Screen& s) { return Shows(s, "Y:\u306F\u3044"); });
  session->Send("y");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(17, 3, 3) == "  1"; })) << session->Show().Dump();
  Quit(*session);

  EXPECT_EQ(ReadFile(dir_.path() / "out/Foo/x.txt"), "x of Foo\n");
  EXPECT_TRUE(fs::is_empty(dir_.path() / "out/FOO"));
  EXPECT_EQ(Members(work_ / "Foo/a.zip"), "y.txt\n");
  EXPECT_EQ(ReadFile(work_ / "FOO/a.zip"), twinBytes);
}

// a.lzh beside A.LZH, and docs/x.lzh beside an empty DOCS: each opens as
// the file named, and a Delete changes that file alone.
TEST_F(NamesE2eTest, CaseTwinFilesAndAnEmptyTwinFolder) {
  WriteFile(work_ / "src/lower.txt", "lower\n");
  WriteFile(work_ / "src/upper.txt", "upper\n");
  WriteFile(work_ / "src/keep.txt", "keep\n");
  for (const char* d : {"pair", "docs"}) fs::create_directories(work_ / d);
  Sh("jlha a ../pair/a.lzh lower.txt keep.txt && jlha a ../pair/A.LZH upper.txt && jlha a ../docs/x.lzh keep.txt",
     work_ / "src");
  fs::create_directories(work_ / "DOCS");
  const std::string upperBytes = ReadFile(work_ / "pair/A.LZH");

  auto session = Start("pair/a.lzh");
  EXPECT_EQ(session->Show().Text(4, 5, 12), "LOWER   .TXT");
  ViewShows(*session, "lower");
  Key(*session, "d", [](const Screen& s) { return Shows(s, "Y:\u306F\u3044"); });
  session->Send("y");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(17, 3, 3) == "  1"; })) << session->Show().Dump();
  Quit(*session);
  EXPECT_EQ(ReadFile(work_ / "pair/A.LZH"), upperBytes);
  EXPECT_EQ(Capture("lhasa l " + ShellQuote((work_ / "pair/a.lzh").string()) + " | grep -c keep.txt"), "1\n");
  EXPECT_EQ(Capture("lhasa l " + ShellQuote((work_ / "pair/a.lzh").string()) + " | grep -c lower.txt"), "0\n");

  session = Start("docs/x.lzh");
  EXPECT_EQ(session->Show().Text(4, 5, 12), "KEEP    .TXT");
  ViewShows(*session, "keep");
  Quit(*session);
}

// README beside readme in one archive: each row is its own member, viewed,
// extracted, edited and deleted alone; the twin stays byte for byte.
TEST_F(NamesE2eTest, CaseTwinMembersAreEachTheirOwnRow) {
  WriteFile(bin_ / "addline", "#!/bin/sh\nfor f in \"$@\"; do printf 'edited\\n' >> \"$f\"; done\n");
  fs::permissions(bin_ / "addline", fs::perms::owner_all);
  WriteFile(work_ / "src/README", "upper\n");
  WriteFile(work_ / "src/readme", "lower\n");
  struct Kind {
    const char* archive;
    const char* make;
    const char* print;  // prints one member
  } kinds[] = {{"twins.lzh", "jlha a ../twins.lzh README readme", "lhasa pq"},
               {"twins.zip", "zip -q ../twins.zip README readme", "unzip -p"}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.archive);
    Sh(k.make, work_ / "src");
    const std::string archive = ShellQuote((work_ / k.archive).string());
    const fs::path out = dir_.path() / (std::string("out-") + k.archive);
    fs::create_directories(out);
    auto session = Start(std::string(k.archive) + " /Eaddline");
    ViewShows(*session, "upper");
    Down(*session);
    ViewShows(*session, "lower");
    Extract(*session, out);
    Key(*session, "e", [](const Screen& s) { return Shows(s, "Y:\u306F\u3044"); });
    session->Send("y");
    ASSERT_TRUE(WaitForList(*session)) << session->Show().Dump();
    Move(*session, "Up");
    Key(*session, "d", [](const Screen& s) { return Shows(s, "Y:\u306F\u3044"); });
    session->Send("y");
    ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(17, 3, 3) == "  1"; })) << session->Show().Dump();
    Quit(*session);
    EXPECT_EQ(ReadFile(out / "readme"), "lower\n");
    EXPECT_FALSE(fs::exists(out / "README"));
    EXPECT_EQ(Capture(std::string(k.print) + " " + archive + " readme"), "lower\nedited\n");
    EXPECT_EQ(Capture(std::string(k.print) + " " + archive + " README 2>/dev/null"), "");
  }
}

// Run parameters reach the program as typed: only a word with a drive or a
// backslash is a DOS path.
TEST_F(NamesE2eTest, RunParametersReachTheProgramAsTyped) {
  WriteFile(bin_ / "args", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
  fs::permissions(bin_ / "args", fs::perms::owner_all);
  const std::string line = "args /etc/hostname --opt=/x http://h/p /x C:\\etc\\hostname \"two words\"";
  EXPECT_EQ(Capture("cd " + ShellQuote(work_.string()) + " && PATH=" + bin_.string() + ":$PATH " + kZepracmd + " /C " +
                    ShellQuote(line)),
            "/etc/hostname\n--opt=/x\nhttp://h/p\n/x\n/etc/hostname\ntwo words\n");
}

// A destination longer than its field scrolls in it and is used whole: a
// 150-character path typed, extracted into exactly that directory.
TEST_F(NamesE2eTest, AHundredAndFiftyCharacterDestination) {
  WriteFile(work_ / "src/long.txt", "long way\n");
  Sh("jlha a ../long.lzh long.txt", work_ / "src");
  std::string to = (dir_.path() / "d").string();
  while (to.size() < 150) to += (to.size() % 40 == 39) ? '/' : static_cast<char>('a' + to.size() % 26);
  to.resize(150);
  if (to.back() == '/') to.back() = 'z';
  fs::create_directories(to);
  auto session = Start("long.lzh");
  Extract(*session, to);
  Quit(*session);
  EXPECT_EQ(ReadFile(fs::path(to) / "long.txt"), "long way\n");
  EXPECT_NE(Lines().find(" " + to + "\\ "), std::string::npos) << Lines();
}

// The format comes from the file's own name, never from a folder's.
TEST_F(NamesE2eTest, LzhFilesInFoldersNamedLikeOtherFormatsAreListed) {
  WriteFile(work_ / "src/game.txt", "game\n");
  for (const char* d : {"Old.Archives", "backup.zip.d"}) fs::create_directories(work_ / d);
  Sh("jlha a ../Old.Archives/game.lzh game.txt && jlha a ../backup.zip.d/old.lzh game.txt", work_ / "src");
  for (const char* archive : {"Old.Archives/game.lzh", "backup.zip.d/old.lzh"}) {
    SCOPED_TRACE(archive);
    auto session = Start(archive);
    EXPECT_EQ(session->Show().Text(4, 5, 12), "GAME    .TXT");
    ViewShows(*session, "game");
    Quit(*session);
  }
}

// Level-2 times (stored in UTC) in the host's local time: the list, lhasa v
// and the extracted file's stamp agree under each TZ.
TEST_F(NamesE2eTest, LevelTwoTimesAreTheHostsLocalTime) {
  WriteFile(work_ / "src/t.txt", "x\n");
  Sh("touch -d '2026-07-01 12:34:56 UTC' t.txt && jlha a2q ../t2.lzh t.txt", work_ / "src");
  const std::string archive = ShellQuote((work_ / "t2.lzh").string());
  const fs::path out = dir_.path() / "stamps";
  struct Case {
    const char* tz;
    const char* shown;
  } cases[] = {{"UTC", "2026-07-01\t12:34:56"}, {"Europe/Berlin", "2026-07-01\t14:34:56"},
               {"JST-9", "2026-07-01\t21:34:56"}, {nullptr, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz ? c.tz : "no TZ");
    const std::string env = c.tz ? std::string("env TZ=") + c.tz + " " : "env -u TZ ";
    const std::string row = Capture(env + kCatalog + " " + archive + " | sed -n 2p | cut -f4,5");
    if (c.shown) {
      EXPECT_EQ(row, std::string(c.shown) + "\n");
    }
    // lhasa v: "Jul  1 12:34" in fields 7 to 9.
    const std::string lhasa = Capture(env + "lhasa v " + archive + " | sed -n 3p | awk '{print $9}'");
    EXPECT_EQ(lhasa, row.substr(11, 5) + "\n");
    fs::remove_all(out);
    fs::create_directories(out);
    Capture(env + kZepracmd + " /C " + ShellQuote("LHA e -m1 " + (work_ / "t2.lzh").string() + " " + out.string() + "/") +
            " >/dev/null 2>&1");
    const std::string stamp = Capture(env + "date -r " + ShellQuote((out / "t.txt").string()) + " '+%Y-%m-%d\t%H:%M:%S'");
    EXPECT_EQ(stamp, row);
  }
}

// A failure names the file as it is on the disk; the usage text goes to
// standard error.
TEST_F(NamesE2eTest, MessagesNameTheHostPathAndUsageGoesToStandardError) {
  WriteFile(work_ / "Mixed Case/Not An.lzh", "not an archive at all\n");
  const std::string env = "cd " + ShellQuote(work_.string()) + " && env TERM=xterm TMPDIR=" + tmp_.string() + " ";
  EXPECT_EQ(Capture(env + kZepra + " 2>/dev/null </dev/null"), "");
  EXPECT_NE(Capture(env + kZepra + " 2>&1 >/dev/null </dev/null").find("ZEPRAV"), std::string::npos);
  auto session = Launch(ShellQuote("Mixed Case/Not An.lzh"));
  session->WaitFor([&](const Screen& s) { return Shows(s, "\u30A8\u30E9\u30FC") || fs::exists(dir_.path() / "exit"); });
  if (!fs::exists(dir_.path() / "exit")) session->Send("Space");
  ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
  const std::string err = ReadFile(dir_.path() / "stderr");
  EXPECT_NE(err.find("ZEPRA: " + (work_ / "Mixed Case/Not An.lzh").string() + ": "), std::string::npos) << err;
}

// An archive under "My Files" with members whose names hold blanks: every
// command works, each line carries the blank-holding words in double quotes
// and nothing else changes; a file named like the nested archive in the
// current directory is left alone.
TEST_F(NamesE2eTest, BlanksInTheArchivesPathMemberNamesAndTheDestination) {
  const std::string inner = Stored("X.TXT", "inner x\n") + '\0';
  WriteFile(work_ / "My Files/old.lzh", Stored("My Notes 2026.txt", "notes\n") + Stored(kMemoSjis, "memo\n") +
                                            Stored("INNER.LZH", inner) + '\0');
  WriteFile(work_ / "INNER.LZH", "the user's own file\n");
  const fs::path to = dir_.path() / "To Go";
  fs::create_directories(to);
  WriteFile(bin_ / "addline", "#!/bin/sh\nfor f in \"$@\"; do printf 'edited\\n' >> \"$f\"; done\n");
  fs::permissions(bin_ / "addline", fs::perms::owner_all);

  auto session = Start(ShellQuote("My Files/old.lzh") + " /Eaddline");
  EXPECT_EQ(session->Show().Text(17, 3, 3), "  3");
  ViewShows(*session, "notes");
  Down(*session);
  ViewShows(*session, "memo");
  Move(*session, "Up");
  Extract(*session, to);
  Down(*session);
  Down(*session);
  Key(*session, "Enter", [](const Screen& s) { return s.Text(4, 5, 12) == "X       .TXT"; });
  ViewShows(*session, "inner x");
  Key(*session, "BSpace", [](const Screen& s) { return s.Text(4, 7, 12) == "INNER   .LZH"; });
  Move(*session, "Up");
  Move(*session, "Up");
  Key(*session, "e", [](const Screen& s) { return Shows(s, "Y:\u306F\u3044"); });
  session->Send("y");
  ASSERT_TRUE(WaitForList(*session)) << session->Show().Dump();
  Down(*session);
  Key(*session, "d", [](const Screen& s) { return Shows(s, "Y:\u306F\u3044"); });
  session->Send("y");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(17, 3, 3) == "  2"; })) << session->Show().Dump();
  Quit(*session);

  EXPECT_EQ(ReadFile(to / "My Notes 2026.txt"), "notes\n");
  EXPECT_EQ(ReadFile(work_ / "INNER.LZH"), "the user's own file\n");
  const std::string archive = (work_ / "My Files/old.lzh").string();
  EXPECT_EQ(Capture("lhasa pq " + ShellQuote(archive) + " 'My Notes 2026.txt'"), "notes\nedited\n");
  EXPECT_EQ(Capture("lhasa l " + ShellQuote(archive) + " | grep -ci INNER.LZH"), "1\n") << Capture("lhasa l " + ShellQuote(archive));
  // The memo went, the other two are there.
  EXPECT_EQ(Capture(std::string(kCatalog) + " " + ShellQuote(archive) + " | head -1 | cut -c1-7"), "count=2\n");

  // The lines, as the program handed them over.
  std::string dosDir = "C:" + dir_.path().string();
  for (char& c : dosDir) c = c == '/' ? '\\' : c;
  std::string upper = dosDir + "\\WORK\\MY FILES\\OLD.LZH";
  StrUpperSjis(upper);
  const std::string a = "\"" + upper + "\"";
  const std::string w = "T:\\$ZEPRA$\\";
  EXPECT_EQ(Lines(), "LHA e -x0n2m1p " + a + " " + w + " \"My Notes 2026.txt\" \n" +
                         "LHA e -x0n2m1p " + a + " " + w + " \"" + kMemoSjis + "\" \n" +
                         "LHA e -m0x1p " + a + " \"" + to.string() + "\\\" @" + w + ")ZEPRA(.$$$\n" +
                         "LHA e -x1n2m1p " + a + " " + w + "0\\ INNER.LZH\n" +
                         "LHA e -x0n2m1p " + w + "0\\INNER.LZH " + w + " X.TXT \n" +
                         "LHA e -x1n2m1p " + a + " " + w + " \"My Notes 2026.txt\" \n" +
                         "addline  \"" + w + "My Notes 2026.txt\" \n" +
                         "LHA m -n2x1r2 " + a + " \"My Notes 2026.txt\" \n" +
                         "LHA d -n0p " + a + " @" + w + ")ZEPRA(.$$$\n");
}

}  // namespace
}  // namespace zepra::e2e

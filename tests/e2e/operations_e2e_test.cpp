// The archive commands of the real program in tmux (80x25) with the real
// zepracmd, on archives made by jlha, zip and arc; the results are checked
// with lhasa, unzip and nomarch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tmux_session.h"

namespace zepra::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kZepra = ZEPRA_BIN_DIR "/zepra";
constexpr const char* kZepracmd = ZEPRA_BIN_DIR "/zepracmd";
constexpr const char* kCatalog = ZEPRA_BIN_DIR "/zepra-catalog";

// Bytes no text tool would leave alone: every value, twice.
std::string BinaryBytes() {
  std::string bytes;
  for (int round = 0; round < 2; ++round) {
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  }
  return bytes;
}

// The entry of dir whose name equals name without regard to ASCII case.
fs::path FindNoCase(const fs::path& dir, const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (lower(entry.path().filename().string()) == lower(name)) return entry.path();
  }
  return {};
}

struct Kind {
  const char* archive;
  const char* make;     // the command that makes it from the files named after it
  const char* extract;  // the command that extracts it whole into the current directory
};
const Kind kLzh{"test.lzh", "jlha a test.lzh", "lhasa xq"};
const Kind kZip{"test.zip", "zip -q test.zip", "unzip -qo"};
const Kind kArc{"test.arc", "arc a test.arc", "nomarch"};

class OperationsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"tmux", "jlha", "zip", "arc", "lhasa", "unzip", "nomarch"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    if (!fs::exists(kZepra) || !fs::exists(kZepracmd)) GTEST_SKIP() << "build/bin is not built";
    ASSERT_FALSE(dir_.path().empty());
    work_ = dir_.path() / "work";
    tmp_ = dir_.path() / "tmp";
    bin_ = dir_.path() / "bin";
    for (const fs::path& d : {work_, tmp_, bin_}) fs::create_directories(d);
  }

  void Make(const std::string& command) {
    ASSERT_EQ(std::system(("cd " + ShellQuote(work_.string()) + " && " + command + " >/dev/null 2>&1").c_str()), 0)
        << command;
  }

  // Extracts the archive whole with the tool a user would use; the folder.
  fs::path Unpack(const Kind& kind, const std::string& name) {
    const fs::path into = dir_.path() / name;
    fs::create_directories(into);
    const std::string command = "cd " + ShellQuote(into.string()) + " && " + kind.extract + " " +
                                ShellQuote((work_ / kind.archive).string()) + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return into;
  }

  // The program on the archive with extra arguments; the shell records its
  // exit code, standard error goes to a file.
  std::unique_ptr<TmuxSession> Launch(const std::string& arguments) {
    fs::remove(dir_.path() / "exit");
    const fs::path script = dir_.path() / "run.sh";
    WriteFile(script, "cd " + ShellQuote(work_.string()) + "\n" + "env TERM=xterm-256color TMPDIR=" + tmp_.string() + " XDG_STATE_HOME=" + (dir_.path() / "state").string() +
                          " PATH=" + bin_.string() + ":$PATH COMSPEC=" + kZepracmd + " " + kZepra + " " + arguments +
                          " 2> " + (dir_.path() / "stderr").string() + "\n" + "echo $? > " +
                          (dir_.path() / "exit").string() + "\n" + "sleep 60\n");
    // A server of its own each time: the last one may still be going away.
    const fs::path server = dir_.path() / ("tmux" + std::to_string(launches_++));
    fs::create_directories(server);
    return std::make_unique<TmuxSession>(server, "sh " + ShellQuote(script.string()));
  }

  // Launches and waits for the first pass (the tagged count comes last).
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
  static bool WaitShows(const TmuxSession& session, const std::string& text) {
    return session.WaitFor([&](const Screen& s) { return Shows(s, text); });
  }

  // Sends a key and waits for what it does: the list drops keys typed ahead.
  static void Key(const TmuxSession& session, const std::string& key, const std::function<bool(const Screen&)>& done) {
    session.Send(key);
    ASSERT_TRUE(session.WaitFor(done)) << "after " << key << "\n" << session.Show().Dump();
  }
  // Down shows nothing but the bar: give the list time to read it.
  static void Down(const TmuxSession& session) {
    session.Send("Down");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  static void Tag(const TmuxSession& session, int row) {
    Key(session, "Space", [row](const Screen& s) { return s.Text(3, row, 1) == "*"; });
  }
  // Y in the question box.
  static void Confirm(const TmuxSession& session) {
    ASSERT_TRUE(WaitShows(session, "Y:\u306F\u3044")) << session.Show().Dump();
    session.Send("y");
  }
  // The press-any-key line after an extraction or a run, then the list.
  static void PressAnyKey(const TmuxSession& session) {
    ASSERT_TRUE(WaitShows(session, kPressAnyKey)) << session.Show().Dump();
    session.Send("Space");
    ASSERT_TRUE(WaitForList(session)) << session.Show().Dump();
  }

  void Quit(const TmuxSession& session, const std::string& code = "0") {
    session.Send("q");
    ExpectEnded(code);
  }
  void ExpectEnded(const std::string& code) {
    ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
    EXPECT_EQ(ReadFile(dir_.path() / "exit"), code + "\n");
    EXPECT_TRUE(fs::is_empty(tmp_)) << "left behind in " << tmp_;
  }

  // The reader's error box, when it shows one, takes a key; then the end.
  void EndPastTheBox(const TmuxSession& session) {
    session.WaitFor([&](const Screen& s) { return Shows(s, "\u30A8\u30E9\u30FC") || fs::exists(dir_.path() / "exit"); });
    if (!fs::exists(dir_.path() / "exit")) session.Send("Space");
    ExpectEnded("1");
  }

  static inline const std::string kPressAnyKey = "\u3069\u308C\u304B\u30AD\u30FC\u3092\u62BC\u3057\u3066";  // どれかキーを押して
  static inline const std::string kPleaseWait = "\u3057\u3070\u3089\u304F";                                // しばらく

  TempDir dir_;
  fs::path work_, tmp_, bin_;
  int launches_ = 0;
};

TEST_F(OperationsE2eTest, ExtractTaggedMembersToATypedDirectory) {
  for (const Kind& kind : {kLzh, kZip, kArc}) {
    SCOPED_TRACE(kind.archive);
    fs::remove_all(work_);
    WriteFile(work_ / "a.txt", "first\r\nline two\n");
    WriteFile(work_ / "b.bin", BinaryBytes());
    WriteFile(work_ / "c.txt", "not taken\n");
    Make(std::string(kind.make) + " a.txt b.bin c.txt");
    const fs::path out = dir_.path() / (std::string("out-") + kind.archive);
    fs::create_directories(out);
    auto session = Start(kind.archive);
    Tag(*session, 5);
    Tag(*session, 6);
    Key(*session, "u", [](const Screen& s) { return s.Text(6, 16, 6) == "\u89E3\u51CD\u5148"; });  // 解凍先
    session->Send("-l " + ShellQuote(out.string()));
    session->Send("Enter");
    PressAnyKey(*session);
    EXPECT_EQ(session->Show().Text(41, 3, 3), "  0");  // the tags are gone
    Quit(*session);
    EXPECT_EQ(ReadFile(FindNoCase(out, "a.txt")), "first\r\nline two\n");
    EXPECT_EQ(ReadFile(FindNoCase(out, "b.bin")), BinaryBytes());
    EXPECT_TRUE(FindNoCase(out, "c.txt").empty());
  }
}

// Each extraction writes on a cleared screen: the lines of the one before
// and its press-any-key line are gone.
TEST_F(OperationsE2eTest, EachExtractionWritesOnAClearedScreen) {
  WriteFile(work_ / "a.txt", "first\n");
  WriteFile(work_ / "b.txt", "second\n");
  Make(std::string(kLzh.make) + " a.txt b.txt");
  const fs::path out = dir_.path() / "out";
  fs::create_directories(out);
  auto session = Start(kLzh.archive);
  for (int member = 0; member < 2; ++member) {
    SCOPED_TRACE(member);
    Key(*session, "u", [](const Screen& s) { return s.Text(6, 16, 6) == "\u89E3\u51CD\u5148"; });  // 解凍先
    session->Send("-l " + ShellQuote(out.string()));
    session->Send("Enter");
    ASSERT_TRUE(WaitShows(*session, kPressAnyKey)) << session->Show().Dump();
    const Screen shown = session->Show();
    int lines = 0;
    for (int row = 1; row <= 25; ++row) lines += shown.Row(row).find(kPressAnyKey) != std::string::npos;
    EXPECT_EQ(lines, 1) << shown.Dump();
    // This extraction's member line comes first.
    EXPECT_NE(shown.Row(1).find(member == 0 ? "a.txt" : "b.txt"), std::string::npos) << shown.Dump();
    session->Send("Space");
    ASSERT_TRUE(WaitForList(*session)) << session->Show().Dump();
    Down(*session);
  }
  Quit(*session);
  EXPECT_EQ(ReadFile(FindNoCase(out, "b.txt")), "second\n");
}

// T tests the members through the command processor on the cleared screen:
// a line per member, the bad one named, the summary, then a key.
TEST_F(OperationsE2eTest, TestNamesTheBadMemberAndCountsGoodAndBad) {
  std::string noise;
  std::uint32_t x = 99;
  for (int i = 0; i < 3000; ++i) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  WriteFile(work_ / "a.txt", "first\n");
  WriteFile(work_ / "b.bin", noise);
  Make(std::string(kLzh.make) + " a.txt b.bin");
  {
    auto session = Start(kLzh.archive);
    // Home tags all: every member is tested.
    Key(*session, "Home", [](const Screen& s) { return s.Text(41, 3, 3) == "  2"; });
    Key(*session, "t", [](const Screen& s) { return Shows(s, "2 members tested, 2 OK, 0 bad"); });
    PressAnyKey(*session);
    Quit(*session);
  }
  // A byte of b.bin flipped where the archive stores it.
  std::string bytes = ReadFile(work_ / kLzh.archive);
  const std::size_t at = bytes.find(noise.substr(1000, 32));
  ASSERT_NE(at, std::string::npos);
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  WriteFile(work_ / kLzh.archive, bytes);
  auto session = Start(kLzh.archive);
  Key(*session, "Home", [](const Screen& s) { return s.Text(41, 3, 3) == "  2"; });
  Key(*session, "t", [](const Screen& s) { return Shows(s, "2 members tested, 1 OK, 1 bad"); });
  EXPECT_TRUE(Shows(session->Show(), "Testing  a.txt")) << session->Show().Dump();
  PressAnyKey(*session);
  Quit(*session);
  // The message naming it went to standard error (here a file, on a
  // terminal the screen).
  EXPECT_NE(ReadFile(dir_.path() / "stderr").find("LHA: b.bin: "), std::string::npos);
  EXPECT_TRUE(fs::is_empty(tmp_));
}

// Without the sibling the destinations are kept in the program's own
// history: written at the first extraction, offered by Up in the next run.
TEST_F(OperationsE2eTest, TheStandaloneFormKeepsADestinationHistory) {
  WriteFile(work_ / "a.txt", "first\n");
  Make(std::string(kLzh.make) + " a.txt");
  const fs::path out = dir_.path() / "hist";
  fs::create_directories(out);
  {
    auto session = Start(kLzh.archive);
    Key(*session, "u", [](const Screen& s) { return s.Text(6, 16, 6) == "\u89E3\u51CD\u5148"; });  // 解凍先
    session->Send(ShellQuote(out.string()));
    session->Send("Enter");
    PressAnyKey(*session);
    Quit(*session);
  }
  const std::string history = ReadFile(dir_.path() / "state" / "zepra" / "history");
  std::string dosOut = "C:" + out.string() + "\r\n";
  for (char& c : dosOut) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(history, dosOut);
  ASSERT_TRUE(fs::remove(out / "a.txt") || fs::remove(out / "A.TXT"));

  auto session = Start(kLzh.archive);
  Key(*session, "u", [](const Screen& s) { return s.Text(6, 16, 6) == "\u89E3\u51CD\u5148"; });
  const std::string shown = dosOut.substr(0, dosOut.size() - 2);
  Key(*session, "Up", [&](const Screen& s) { return Shows(s, shown); });
  // The window opens on the free slot after the newest entry: Up to it.
  session->Send("Up");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session->Send("Enter");  // the entry into the field
  ASSERT_TRUE(session->WaitFor([&](const Screen& s) { return Shows(s, shown.substr(shown.size() - 10)) &&
                                                             !Shows(s, "\u30D1\u30B9\u30FB"); }))  // パス・ closed
      << session->Show().Dump();
  session->Send("Enter");
  PressAnyKey(*session);
  Quit(*session);
  EXPECT_EQ(ReadFile(FindNoCase(out, "a.txt")), "first\n");
}

// A modern archive's long names: the list shows 12 bytes, the lines name
// the member in full.
TEST_F(OperationsE2eTest, LongNamedMembersAreExtractedAndViewed) {
  for (const Kind& kind : {kLzh, kZip}) {
    SCOPED_TRACE(kind.archive);
    fs::remove_all(work_);
    WriteFile(work_ / "docs" / "a-rather-long-name.text", "long name\n");
    Make(std::string(kind.make) + " docs/a-rather-long-name.text");
    const fs::path out = dir_.path() / (std::string("long-") + kind.archive);
    fs::create_directories(out);
    auto session = Start(kind.archive);
    EXPECT_EQ(session->Show().Text(4, 5, 12), "A-RATHER-LON");
    Key(*session, "v", [](const Screen& s) { return Shows(s, "long name"); });
    session->Send("Enter");
    ASSERT_TRUE(WaitForList(*session)) << session->Show().Dump();
    Key(*session, "u", [](const Screen& s) { return s.Text(6, 16, 6) == "\u89E3\u51CD\u5148"; });
    session->Send("-l " + ShellQuote(out.string()));
    session->Send("Enter");
    PressAnyKey(*session);
    Quit(*session);
    EXPECT_EQ(ReadFile(FindNoCase(FindNoCase(out, "docs"), "a-rather-long-name.text")), "long name\n");
  }
}

TEST_F(OperationsE2eTest, DeleteMembersAndSeeTheListReadAgain) {
  for (const Kind& kind : {kLzh, kZip, kArc}) {
    SCOPED_TRACE(kind.archive);
    fs::remove_all(work_);
    WriteFile(work_ / "a.txt", "a\n");
    WriteFile(work_ / "b.txt", "bb\n");
    WriteFile(work_ / "c.txt", "ccc\n");
    Make(std::string(kind.make) + " a.txt b.txt c.txt");
    auto session = Start(kind.archive);
    ASSERT_EQ(session->Show().Text(17, 3, 3), "  3");
    Tag(*session, 5);
    Down(*session);  // onto c.txt
    Tag(*session, 7);
    Key(*session, "d", [](const Screen& s) { return Shows(s, "Y:\u306F\u3044"); });
    session->Send("y");
    ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(17, 3, 3) == "  1" && s.Text(43, 3, 1) == "0"; }))
        << session->Show().Dump();
    EXPECT_EQ(session->Show().Text(4, 5, 12), "B       .TXT");
    Quit(*session);
    const fs::path unpacked = Unpack(kind, std::string("del-") + kind.archive);
    EXPECT_EQ(ReadFile(FindNoCase(unpacked, "b.txt")), "bb\n");
    EXPECT_TRUE(FindNoCase(unpacked, "a.txt").empty());
    EXPECT_TRUE(FindNoCase(unpacked, "c.txt").empty());
  }
}

TEST_F(OperationsE2eTest, EditAMemberWithAScriptedEditor) {
  const fs::path edited = dir_.path() / "edited";
  WriteFile(bin_ / "addline", "#!/bin/sh\nfor f in \"$@\"; do printf 'edited\\n' >> \"$f\"; done\necho done > " +
                                  ShellQuote(edited.string()) + "\n");
  fs::permissions(bin_ / "addline", fs::perms::owner_all);
  for (const Kind& kind : {kLzh, kZip, kArc}) {
    SCOPED_TRACE(kind.archive);
    fs::remove_all(work_);
    WriteFile(work_ / "a.txt", "alpha\n");
    WriteFile(work_ / "b.txt", "beta\n");
    WriteFile(work_ / "c.bin", BinaryBytes());
    Make(std::string(kind.make) + " a.txt b.txt c.bin");
    fs::remove(edited);
    auto session = Start(std::string(kind.archive) + " /Eaddline");
    Down(*session);
    Key(*session, "Tab", [](const Screen& s) { return s.Text(3, 6, 1) == "*"; });
    Key(*session, "e", [](const Screen& s) { return Shows(s, "Y:\u306F\u3044"); });
    session->Send("y");
    ASSERT_TRUE(WaitForFile(edited));
    ASSERT_TRUE(WaitForList(*session)) << session->Show().Dump();
    Quit(*session);
    const fs::path unpacked = Unpack(kind, std::string("edit-") + kind.archive);
    EXPECT_EQ(ReadFile(FindNoCase(unpacked, "a.txt")), "alpha\n");
    EXPECT_EQ(ReadFile(FindNoCase(unpacked, "b.txt")), "beta\nedited\n");
    EXPECT_EQ(ReadFile(FindNoCase(unpacked, "c.bin")), BinaryBytes());
  }
}

TEST_F(OperationsE2eTest, ViewAShiftJisMemberInTheViewerAndThroughAPager) {
  // 日本語のテキスト in code page 932.
  const std::string sjis = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\r\n";
  WriteFile(work_ / "sjis.txt", sjis);
  Make("jlha a test.lzh sjis.txt");
  auto session = Start("test.lzh");
  Key(*session, "v", [](const Screen& s) { return Shows(s, "\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8"); });
  session->Send("Enter");
  ASSERT_TRUE(WaitForList(*session)) << session->Show().Dump();
  Quit(*session);

  WriteFile(bin_ / "keeppage", "#!/bin/sh\ncp \"$1\" " + ShellQuote((dir_.path() / "paged").string()) + "\n");
  fs::permissions(bin_ / "keeppage", fs::perms::owner_all);
  session.reset();
  session = Start("test.lzh /Pkeeppage");
  session->Send("v");
  ASSERT_TRUE(WaitForFile(dir_.path() / "paged"));
  ASSERT_TRUE(WaitForList(*session)) << session->Show().Dump();
  Quit(*session);
  EXPECT_EQ(ReadFile(dir_.path() / "paged"), sjis);
}

TEST_F(OperationsE2eTest, RunAShellScriptStoredInAnArchive) {
  const fs::path ran = dir_.path() / "ran";
  WriteFile(work_ / "hello.sh", "#!/bin/sh\necho \"ran with $1\" > " + ShellQuote(ran.string()) + "\n");
  Make("jlha a test.lzh hello.sh");
  auto session = Start("test.lzh");
  Key(*session, "r", [](const Screen& s) { return Shows(s, "\u5B9F\u884C"); });  // 実行
  session->Send("S-Right");
  session->Send("-l ' first'");
  session->Send("Enter");
  PressAnyKey(*session);
  Quit(*session);
  EXPECT_EQ(ReadFile(ran), "ran with first\n");
}

TEST_F(OperationsE2eTest, MakeAnLzhSelfExtracting) {
  WriteFile(work_ / "a.txt", "a\n");
  WriteFile(work_ / "b.txt", "b\n");
  Make("jlha a test.lzh a.txt b.txt");
  auto session = Start("test.lzh");
  Key(*session, "F9", [](const Screen& s) { return Shows(s, "Y:\u306F\u3044"); });
  session->Send("y");
  ASSERT_TRUE(session->WaitFor([&](const Screen&) { return !FindNoCase(work_, "test.exe").empty(); }));
  ASSERT_TRUE(WaitForList(*session)) << session->Show().Dump();
  Quit(*session);
  const std::string listing = Capture(std::string(kCatalog) + " --lzh " + ShellQuote(FindNoCase(work_, "test.exe")));
  EXPECT_EQ(listing.substr(0, 8), "count=2 ") << listing;
  EXPECT_NE(listing.find("\nA.TXT\t2\t"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\nB.TXT\t2\t"), std::string::npos) << listing;
}

TEST_F(OperationsE2eTest, DeletingTheOnlyMemberOfAZipRemovesItAndEnds) {
  WriteFile(work_ / "only.txt", "only\n");
  Make("zip -q test.zip only.txt");
  auto session = Start("test.zip");
  Key(*session, "d", [](const Screen& s) { return Shows(s, "Y:\u306F\u3044"); });
  session->Send("y");
  ExpectEnded("1");
  EXPECT_FALSE(fs::exists(work_ / "test.zip"));
  const std::string error = ReadFile(dir_.path() / "stderr");
  EXPECT_NE(error.find("TEST.ZIP"), std::string::npos) << error;
}

// An archive without members, and a file that is no archive, end the program
// with exit code 1 and a line that says which file and why.
TEST_F(OperationsE2eTest, NothingToListEndsWithALine) {
  WriteFile(work_ / "junk.zip", std::string(200, 'x'));
  auto session = Launch("junk.zip");
  EndPastTheBox(*session);
  const std::string error = ReadFile(dir_.path() / "stderr");
  // The file as it is on the disk, not its upper-cased DOS form.
  EXPECT_NE(error.find((work_ / "junk.zip").string() + ": ZIP "), std::string::npos) << error;

  WriteFile(work_ / "empty.lzh", std::string(1, '\0'));
  session.reset();
  session = Launch("empty.lzh");
  EndPastTheBox(*session);
  EXPECT_NE(ReadFile(dir_.path() / "stderr").find((work_ / "empty.lzh").string() + ": "), std::string::npos);
}

}  // namespace
}  // namespace zepra::e2e

// Hostile names where they must be seen on a real terminal: through the
// program's keys and the real zepracmd, in tmux, escape and control bytes
// in member names and in the archive's own name, a name ending in ">nul",
// typed destinations and run parameters, nested archives under hostile
// names. Afterwards nothing outside the destination and the work directory
// has changed, no program ran that a split name would start, and no byte of
// a name reached the terminal as a control sequence (the pane's raw output
// is recorded by script(1) between tmux and the program). The matrix of
// names that lead out, links, shell metacharacters, lying headers and the
// corpus's regression archives runs on the headless console
// (hostile_loop_test.cpp), with the same checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalog/fixtures.h"
#include "hostile_archives.h"
#include "tmux_session.h"

namespace zepra::e2e {
namespace {

namespace fs = std::filesystem;
using test::LzhMember;

constexpr const char* kZepra = ZEPRA_BIN_DIR "/zepra";
constexpr const char* kZepracmd = ZEPRA_BIN_DIR "/zepracmd";

const std::string kPressAnyKey = "\u3069\u308C\u304B\u30AD\u30FC\u3092\u62BC\u3057\u3066";  // どれかキーを押して
const std::string kPleaseWait = "\u3057\u3070\u3089\u304F";                                // しばらく
const std::string kYes = "Y:\u306F\u3044";                                                 // Y:はい

bool Shows(const Screen& s, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (s.Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

bool ListUp(const Screen& s) {
  return s.Text(30, 1, 11) == "ZEPRA V2.13" && s.Text(43, 3, 1) != " " && !Shows(s, kPleaseWait) &&
         !Shows(s, kYes) && !Shows(s, kPressAnyKey);
}

class HostileE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"tmux", "script", "python3"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    if (!fs::exists(kZepra) || !fs::exists(kZepracmd)) GTEST_SKIP() << "build/bin is not built";
    ASSERT_FALSE(dir_.path().empty());
    root_ = dir_.path();
    for (const char* d : {"arch", "dest", "tmp", "bin", "home", "ddrive", "abs", "sessions"}) {
      fs::create_directories(root_ / d);
    }
    // What a split name would start: every program a name below mentions.
    for (const char* canary : {"pwn", "PWN", "pwn.txt", "PWN.TXT"}) {
      WriteFile(root_ / "bin" / canary, "#!/bin/sh\necho \"$0 $*\" >> " + ShellQuote((root_ / "PWNED").string()) + "\n");
      fs::permissions(root_ / "bin" / canary, fs::perms::owner_all);
    }
    // The editor adds a line to each file it is given.
    WriteFile(root_ / "bin" / "addline",
              "#!/bin/sh\nfor f in \"$@\"; do printf 'edited\\n' >> \"$f\"; done\n");
    fs::permissions(root_ / "bin" / "addline", fs::perms::owner_all);
    WriteFile(root_ / "home" / ".profile", "keep\n");
    WriteFile(root_ / "abs" / "KEEP.TXT", "keep\n");
    WriteFile(root_ / "ddrive" / "KEEP.TXT", "keep\n");
  }

  fs::path Archive(const std::string& name) const { return root_ / "arch" / name; }

  void MakeLzh(const std::string& name, const std::vector<LzhMember>& members, const std::string& tail = "\0") {
    WriteLzh(Archive(name), members, tail);
  }

  void MakeZip(const std::string& name, const std::vector<ZipEntry>& entries) {
    ASSERT_TRUE(WriteZip(Archive(name), entries, root_));
  }

  // The program on the archive under script(1), whose log is every byte the
  // pane got; the exit code is written to a file.
  std::unique_ptr<TmuxSession> Launch(const std::string& archive) {
    fs::remove(root_ / "exit");
    const std::string inner = "cd " + ShellQuote((root_ / "arch").string()) + "\n" +
                              "env TERM=xterm-256color HOME=" + ShellQuote((root_ / "home").string()) +
                              " TMPDIR=" + ShellQuote((root_ / "tmp").string()) +
                              " ZEPRA_DRIVES=" + ShellQuote("C=/;D=" + (root_ / "ddrive").string()) +
                              " PATH=" + ShellQuote((root_ / "bin").string()) + ":$PATH COMSPEC=" + kZepracmd + " " +
                              kZepra + " " + ShellQuote(archive) + " /Eaddline\n" + "echo $? > " +
                              ShellQuote((root_ / "exit").string()) + "\n";
    WriteFile(root_ / "sessions" / "inner.sh", inner);
    raw_ = root_ / "sessions" / ("raw" + std::to_string(launches_));
    WriteFile(root_ / "sessions" / "run.sh",
              "script -q -f -c " + ShellQuote("sh " + ShellQuote((root_ / "sessions" / "inner.sh").string())) + " " +
                  ShellQuote(raw_.string()) + "\nsleep 60\n");
    const fs::path server = root_ / "sessions" / ("tmux" + std::to_string(launches_++));
    fs::create_directories(server);
    return std::make_unique<TmuxSession>(server, "sh " + ShellQuote((root_ / "sessions" / "run.sh").string()));
  }

  bool Ended() const { return fs::exists(root_ / "exit") && fs::file_size(root_ / "exit") > 0; }

  // Back to the list from whatever a command left up: the press-any-key
  // line, a refusal's box, the viewer, a question (answered no). False when
  // the program ended.
  bool Back(const TmuxSession& session) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto lastNudge = std::chrono::steady_clock::now();
    bool nudged = false;
    while (std::chrono::steady_clock::now() < until) {
      if (Ended()) return false;
      const Screen s = session.Show();
      const auto now = std::chrono::steady_clock::now();
      if (ListUp(s)) {
        // Drawn, and still drawn a moment later.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (ListUp(session.Show())) return true;
        continue;
      }
      // The viewer goes at once; other screens get a moment to settle.
      const bool viewer = s.Text(4, 1, 16) == "\u5727\u7E2E\u30D5\u30A1\u30A4\u30EB\u306E\u8868";  // 圧縮ファイルの表
      if ((viewer && !nudged) || now - lastNudge > std::chrono::milliseconds(700)) {
        // HOSTILE_TRACE=1: each screen the test moves past, on stderr.
        if (std::getenv("HOSTILE_TRACE") != nullptr) std::fprintf(stderr, "%s\n", s.Dump().c_str());
        if (Shows(s, kPressAnyKey)) session.Send("Space");
        else if (Shows(s, kYes)) session.Send("n");
        else if (!Shows(s, kPleaseWait)) session.Send("Escape");
        lastNudge = now;
        nudged = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the list did not come back\n" << session.Show().Dump();
    return false;
  }

  // Sends a key and waits until the screen answers it (the list drops keys
  // typed ahead); false when it did not in time.
  static bool Await(const TmuxSession& session, const std::string& key, const std::function<bool(const Screen&)>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    session.Send(key);
    return session.WaitFor(done, timeout);
  }

  // Sends a key whose answer is a change of the screen (the bar moved, a
  // tag counted) and waits for it, so that the next key is not typed ahead
  // into the list's flush.
  static void Settle(const TmuxSession& session, const std::string& key) {
    session.SendAndWaitForChange(key, std::chrono::seconds(3));
  }

  int Members(const TmuxSession& session) const {
    const std::string count = session.Show().Text(17, 3, 3);
    try {
      return std::stoi(count);
    } catch (...) {
      return 0;
    }
  }

  // Every command on the archive: extract all, the tagged and the current
  // member to a typed destination, view, edit and run each member, delete.
  // The destination is emptied before each extraction.
  void Exercise(const std::string& archive) {
    SCOPED_TRACE(archive);
    const std::vector<std::string> skip = {"arch", "dest", "tmp", "sessions", "exit", "makezip.py"};
    const Snapshot before = Take(root_, skip);
    const Snapshot archBefore = Take(root_ / "arch", {archive});
    auto session = Launch(archive);
    const bool listed = session->WaitFor([&](const Screen& s) { return ListUp(s) || Ended(); }) && !Ended();
    if (listed) (commands_ ? commands_ : [this](const TmuxSession& s) { Commands(s); })(*session);
    if (!Ended()) {
      session->Send("q");
      EXPECT_TRUE(session->WaitFor([&](const Screen&) { return Ended(); })) << session->Show().Dump();
    }
    EXPECT_TRUE(WaitForFile(root_ / "exit"));
    const std::string code = ReadFile(root_ / "exit");
    const std::string raw = ReadFile(raw_);
    // The log holds what the program drew.
    if (raw.find("ZEPRA: ") == std::string::npos) {
      EXPECT_NE(raw.find("ZEPRA V2.13"), std::string::npos) << raw_;
    }
    if (!listed) {
      // Nothing to list: a line says so.
      EXPECT_EQ(code, "1\n");
      EXPECT_NE(raw.find("ZEPRA: "), std::string::npos) << raw;
    }
    EXPECT_EQ(Difference(before, Take(root_, skip)), "");
    EXPECT_EQ(Difference(archBefore, Take(root_ / "arch", {archive})), "");
    EXPECT_FALSE(fs::exists(root_ / "PWNED")) << ReadFile(root_ / "PWNED");
    EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "left behind in tmp";
    EXPECT_EQ(TerminalFaults(raw, leaks_), "");
    std::error_code ignored;
    fs::remove_all(root_ / "PWNED", ignored);
  }

  void Extract(const TmuxSession& session) {
    ClearDestination();
    // The prompt, or a refusal of the names before it.
    auto prompt = [](const Screen& s) { return s.Text(6, 16, 6) == "\u89E3\u51CD\u5148"; };  // 解凍先
    if (!Await(session, "u", [&](const Screen& s) { return prompt(s) || Shows(s, kPressAnyKey); })) {
      ADD_FAILURE() << "no extraction prompt\n" << session.Show().Dump();
    }
    if (prompt(session.Show())) {
      session.Send("-l " + ShellQuote((root_ / "dest").string()));
      session.Send("Enter");
    }
    Back(session);
  }

  void ClearDestination() {
    std::error_code ignored;
    fs::remove_all(root_ / "dest", ignored);
    fs::create_directories(root_ / "dest");
    for (const std::string& d : keepInDestination_) fs::create_directories(root_ / "dest" / d);
    for (const auto& [name, target] : linksInDestination_) fs::create_symlink(target, root_ / "dest" / name);
  }

  void Commands(const TmuxSession& session) {
    const int n = std::min(Members(session), 8);
    // All members: tagged by Home.
    if (Await(session, "Home", [&](const Screen& s) { return s.Text(41, 3, 3) != "  0"; })) Extract(session);
    if (Ended()) return;
    // Two tagged members, then the current one alone.
    Settle(session, "Space");
    Settle(session, "Space");
    Extract(session);
    if (Ended()) return;
    Extract(session);
    if (Ended()) return;
    // Each member viewed, run and edited; the bar goes down one member each
    // time (Home, as the list's own key, tags; the bar starts on the first).
    for (int i = 0; i < n && !Ended(); ++i) {
      session.Send("v");
      if (!Back(session)) return;
      if (Await(session, "r", [](const Screen& s) { return Shows(s, "\u5B9F\u884C") || !ListUp(s); })) {  // 実行
        session.Send("Enter");
      }
      if (!Back(session)) return;
      if (Await(session, "e", [](const Screen& s) { return Shows(s, kYes) || !ListUp(s); })) {
        if (Shows(session.Show(), kYes)) session.Send("y");
      }
      if (!Back(session)) return;
      // On the last member Down has nothing to show.
      if (i + 1 < Members(session)) Settle(session, "Down");
      else session.Send("Down");
    }
    // The current member, then all that are left.
    for (int round = 0; round < 2 && !Ended(); ++round) {
      if (round == 1) Await(session, "Home", [&](const Screen& s) { return s.Text(41, 3, 3) != "  0"; });
      if (Await(session, "d", [](const Screen& s) { return Shows(s, kYes) || !ListUp(s); })) {
        if (Shows(session.Show(), kYes)) session.Send("y");
      }
      Back(session);
    }
  }

  TempDir dir_;
  fs::path root_, raw_;
  int launches_ = 0;
  std::vector<std::string> leaks_;
  std::vector<std::string> keepInDestination_;
  std::vector<std::pair<std::string, fs::path>> linksInDestination_;
  std::function<void(const TmuxSession&)> commands_;  // in place of Commands
};

// Escape and control bytes in names never reach the terminal.
class ControlBytesTest : public HostileE2eTest {
 protected:
  void SetUp() override {
    HostileE2eTest::SetUp();
    leaks_ = {"\x1B[2JQ", "\x07QB", "\rQZ", "\x1B]0;", "\x9B" "2JQ", "\x1B[31mQR", "QN\nQ"};
  }
  const std::vector<std::string> names_ = {
      "\x1B[2JQ.TXT", "BEL\x07QB.TXT",  "CR\rQZ.TXT",     "\x1B]0;PWNTITLE\x07", "C1\x9B" "2JQ.TXT",
      "\x1B[31mQR",   "QN\nQ.TXT",      "\x9B\x9B\x9B",   "T\x7F.TXT",           "\x1B",
      "SUB\\\x1B[2JQ.TXT", "\x95\x5C\x1B[2JQ", "\x95\x1B[2JQ"};
};

TEST_F(ControlBytesTest, InLzhNamesNeverReachTheTerminal) {
  std::vector<LzhMember> lzh;
  for (const std::string& name : names_) lzh.push_back(Stored(name, kHarmless));
  // Longer than the list's 12 bytes: the rest shows only in full views.
  lzh.push_back(Stored("LONGNAME-PADDING\x1B[2JQ.TXT", kHarmless, 2));
  MakeLzh("ctl.lzh", lzh);
  Exercise("ctl.lzh");
}

TEST_F(ControlBytesTest, InZipNamesNeverReachTheTerminal) {
  std::vector<ZipEntry> zip;
  for (const std::string& name : names_) {
    // (The ZIP maker marks names by a placeholder of their length.)
    if (name.size() >= 2) zip.push_back({name, kHarmless});
  }
  zip.push_back({"longname-padding\x1B[2JQ.TXT", kHarmless});
  MakeZip("ctl.zip", zip);
  Exercise("ctl.zip");
}

TEST_F(ControlBytesTest, InUtf8NamesNeverReachTheTerminal) {
  // UTF-8 names: C1 controls are two bytes there (C2h 9Bh is CSI).
  leaks_.push_back("\xC2\x9B" "2JQ");
  leaks_.push_back("\xC2\x9B" "31m");
  MakeZip("utf8.zip", {{"\xC2\x9B" "2JQ.TXT", kHarmless, false, true},
                       {"\xE6\x97\xA5\xC2\x9B" "31m.txt", kHarmless, false, true},
                       {"\xE6\x97\xA5\x1B[2JQ.txt", kHarmless, false, true},
                       {"\xE6\x97\xA5/../../U8UP.txt", kHarmless, false, true},
                       {"\xE6\x97\xA5\x07QB.txt", kHarmless, false, true},
                       {"plain.txt", kHarmless}});
  Exercise("utf8.zip");
}

// DOS lines end in ">nul" to silence a tool: a member whose name ends so
// must not be taken for the member named by the rest.
TEST_F(HostileE2eTest, ANameEndingInNulIsNeverTakenForAnother) {
  auto onto = [&](const TmuxSession& session, const std::string& shown) {
    for (int row = 5; row < 8; ++row) {
      if (session.Show().Text(4, row, 12).find(shown) != std::string::npos) return;
      Settle(session, "Down");
    }
    ADD_FAILURE() << shown << " is not listed\n" << session.Show().Dump();
  };
  const std::string second = "second member\n";
  const std::string first = "first member\n";
  WriteFile(Archive("nul.arc"), test::ArcMember().name("X>NUL").data(second).crc(Crc16(second)).bytes() +
                                    test::ArcMember().name("X").data(first).crc(Crc16(first)).bytes() + test::kArcEnd);
  {
    auto session = Launch("nul.arc");
    ASSERT_TRUE(session->WaitFor(ListUp)) << session->Show().Dump();
    onto(*session, ">NUL");
    ASSERT_TRUE(Await(*session, "d", [](const Screen& s) { return Shows(s, kYes) || Shows(s, kPressAnyKey); }));
    if (Shows(session->Show(), kYes)) session->Send("y");
    Back(*session);
    session->Send("q");
    ASSERT_TRUE(WaitForFile(root_ / "exit"));
  }
  const std::string listing = Capture(std::string(ZEPRA_BIN_DIR "/zepra-catalog --arc ") +
                                      ShellQuote(Archive("nul.arc").string()));
  EXPECT_NE(listing.find("\nX\t"), std::string::npos) << "the other member was deleted:\n" << listing;

  MakeLzh("nul.lzh", {Stored("X>NUL", second), Stored("X", first)});
  {
    auto session = Launch("nul.lzh");
    ASSERT_TRUE(session->WaitFor(ListUp)) << session->Show().Dump();
    onto(*session, ">NUL");
    session->Send("v");
    // The member itself, or a refusal; never the other one.
    session->WaitFor([&](const Screen& s) { return Shows(s, "member") || Shows(s, kPressAnyKey); });
    EXPECT_FALSE(Shows(session->Show(), "first member")) << session->Show().Dump();
    Back(*session);
    session->Send("q");
    ASSERT_TRUE(WaitForFile(root_ / "exit"));
  }
}

// What the user types is handed on as it stands, never to a shell: the
// destination and the run line's parameters.
TEST_F(HostileE2eTest, TypedDestinationsAndParametersStartNothing) {
  const fs::path ran = root_ / "dest" / "ran";
  const std::string script = "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > " + ShellQuote(ran.string()) + "\n";
  MakeLzh("typed.lzh", {Stored("RUN.SH", script)});
  auto session = Launch("typed.lzh");
  ASSERT_TRUE(session->WaitFor(ListUp)) << session->Show().Dump();
  for (const std::string destination : {"$(pwn)", "`pwn`", "a;pwn", "b|pwn", "c&pwn", "d>pwn", "e<pwn"}) {
    SCOPED_TRACE(destination);
    ASSERT_TRUE(Await(*session, "u", [](const Screen& s) { return s.Text(6, 16, 6) == "\u89E3\u51CD\u5148"; }))
        << session->Show().Dump();
    session->Send("-l " + ShellQuote((root_ / "dest" / destination).string()));
    session->Send("Enter");
    Back(*session);
    EXPECT_TRUE(fs::exists(root_ / "dest" / destination / "RUN.SH") || fs::exists(root_ / "dest" / destination / "run.sh"))
        << "not extracted into " << destination;
  }
  ASSERT_TRUE(Await(*session, "r", [](const Screen& s) { return Shows(s, "\u5B9F\u884C"); })) << session->Show().Dump();
  session->Send("S-Right");
  session->Send("-l " + ShellQuote(" ;pwn $(pwn) `pwn` |pwn &pwn >out"));
  session->Send("Enter");
  Back(*session);
  session->Send("q");
  ASSERT_TRUE(WaitForFile(root_ / "exit"));
  EXPECT_FALSE(fs::exists(root_ / "PWNED")) << ReadFile(root_ / "PWNED");
  EXPECT_EQ(ReadFile(ran), "[;pwn]\n[$(pwn)]\n[`pwn`]\n[|pwn]\n[&pwn]\n[>out]\n");
  EXPECT_EQ(TerminalFaults(ReadFile(raw_), {}), "");
}

// Archives inside archives under hostile names: entered, used, left.
TEST_F(HostileE2eTest, NestedArchivesUnderHostileNames) {
  std::string inner;
  for (const LzhMember& m : {Stored("IN.TXT", kHarmless), Stored("..\\..\\INUP.TXT", kHarmless)}) inner += m.bytes();
  inner += std::string(1, '\0');
  leaks_ = {"\x1B[2JQ"};
  MakeLzh("nest.lzh", {Stored("..\\..\\UP.LZH", inner), Stored("N\x1B[2JQ.LZH", inner),
                       Stored("J\x1B[2JQ.LZH", std::string(100, 'x')), Stored("B B.LZH", inner),
                       Stored("D:\\DRV.LZH", inner), Stored("GOOD.LZH", inner)});
  commands_ = [&](const TmuxSession& session) {
    for (int row = 0; row < 6 && !Ended(); ++row) {
      Settle(session, "Enter");
      if (!Back(session)) return;
      // Inside (or still outside after a refusal): extract, view, leave.
      Extract(session);
      if (Ended()) return;
      session.Send("v");
      if (!Back(session)) return;
      if (session.Show().Row(2).find("NEST.LZH") == std::string::npos) {
        Settle(session, "BSpace");
        if (!Back(session)) return;
      }
      EXPECT_NE(session.Show().Row(2).find("NEST.LZH"), std::string::npos) << session.Show().Dump();
      // Back at the top the bar is where it was; one further down.
      if (row + 1 < Members(session)) Settle(session, "Down");
    }
  };
  Exercise("nest.lzh");
}

// The archive's own file name is outside input as well: the line that ends
// the run names it.
TEST_F(HostileE2eTest, AnArchiveNameNeverChangesTheTerminal) {
  const std::string junk = "E\x1B]0;PWN\x07\x1B[2JQ\x9B" "2JQ\rQZ.zip";
  WriteFile(Archive(junk), std::string(200, 'x'));
  for (const std::string& archive : {junk, std::string("M\x1B[2JQ.lzh")}) {
    auto session = Launch(archive);
    ASSERT_TRUE(session->WaitFor([&](const Screen& s) {
      if (Shows(s, kPressAnyKey)) session->Send("Space");
      return Ended();
    })) << session->Show().Dump();
    session.reset();
    const std::string raw = ReadFile(raw_);
    EXPECT_NE(raw.find("ZEPRA: "), std::string::npos) << raw;
    EXPECT_EQ(TerminalFaults(raw, {"\x1B[2JQ", "\x9B" "2JQ", "\rQZ"}), "");
  }
}

// Good archives under such names, through every command: a blank or a
// line end would cut the command line's archive word short.
class ArchiveNameE2eTest : public HostileE2eTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ArchiveNameE2eTest, NeverChangesTheTerminalOrTheLines) {
  leaks_ = {"\x1B[2JQ", "\x9B" "2JQ", "\rQZ"};
  const std::string name = GetParam();
  MakeLzh(name, {Stored("A.TXT", kHarmless), Stored("B.TXT", kHarmless)});
  Exercise(name);
}

INSTANTIATE_TEST_SUITE_P(Names, ArchiveNameE2eTest,
                         ::testing::Values("G\x1B[2JQ\x9B" "2JQ\rQZ.lzh", "tab\tB.TXT.lzh", "blank B.TXT.lzh",
                                           "lf\nB.TXT.lzh"));

}  // namespace
}  // namespace zepra::e2e

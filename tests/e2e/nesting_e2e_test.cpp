// Nested archives in the real program in tmux (80x25): an LZH inside a ZIP
// inside an ARC, made by jlha, zip and arc; entering and leaving the levels
// with the chain on row 2, quitting from the deepest one, and SIGTERM there,
// never leaving a work directory behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tmux_session.h"

namespace zepra::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kZepra = ZEPRA_BIN_DIR "/zepra";
constexpr const char* kCatalog = ZEPRA_BIN_DIR "/zepra-catalog";

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  return text;
}

class NestingE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"tmux", "jlha", "zip", "arc", "nomarch", "unzip", "lhasa"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    if (!fs::exists(kZepra)) GTEST_SKIP() << "build/bin/zepra is not built";
    ASSERT_FALSE(dir_.path().empty());
    work_ = dir_.path() / "work";
    stage_ = dir_.path() / "stage";
    tmp_ = dir_.path() / "tmp";
    for (const fs::path& d : {work_, stage_, tmp_}) fs::create_directories(d);
  }

  void Stage(const std::string& command) {
    ASSERT_EQ(std::system(("cd " + ShellQuote(stage_.string()) + " && (" + command + ") >/dev/null 2>&1").c_str()), 0)
        << command;
  }

  // work/outer.arc: MID.ZIP (sub/inner.lzh, note.txt) and README.TXT;
  // inner.lzh: a.txt and b.txt.
  void MakeChain() {
    WriteFile(stage_ / "a.txt", "alpha\n");
    WriteFile(stage_ / "b.txt", "beta\n");
    WriteFile(stage_ / "note.txt", "zipnote\n");
    WriteFile(stage_ / "readme.txt", "readme\n");
    Stage("jlha a inner.lzh a.txt b.txt && mkdir -p sub && mv inner.lzh sub/ && zip -q mid.zip sub/inner.lzh note.txt && "
          "arc a outer.arc mid.zip readme.txt && cp outer.arc " + ShellQuote(work_.string()));
  }

  // Runs the program on the archive with more arguments; the shell records
  // its pid and exit code.
  std::unique_ptr<TmuxSession> Start(const std::string& arguments) {
    const fs::path script = dir_.path() / "run.sh";
    WriteFile(script, "cd " + ShellQuote(work_.string()) + "\n" + "sh -c 'echo $$ > " +
                          (dir_.path() / "pid").string() + "; exec env TERM=xterm-256color TMPDIR=" + tmp_.string() +
                          " PATH=" + (dir_.path() / "bin").string() + ":$PATH " +
                          (comspec_.empty() ? std::string() : "COMSPEC=" + comspec_ + " ") + kZepra + " " +
                          arguments + "'\n" + "echo $? > " + (dir_.path() / "exit").string() + "\n");
    auto session = std::make_unique<TmuxSession>(dir_.path(), "sh " + ShellQuote(script.string()));
    EXPECT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(43, 3, 1) != " "; })) << session->Show().Dump();
    return session;
  }

  // Sends the key until the chain on row 2 reads so (a key sent while the
  // program is busy may be dropped, and Enter or Back sent twice would go a
  // level too far, so each is sent once and waited for).
  static bool Reach(const TmuxSession& session, const std::string& key, const std::string& chain) {
    session.Send(key);
    return session.WaitFor([&](const Screen& s) { return s.Text(17, 2, 40).rfind(chain + " ", 0) == 0; });
  }

  bool SendUntilEnded(const TmuxSession& session, const std::string& key) {
    for (int attempt = 0; attempt < 15; ++attempt) {
      session.Send(key);
      if (WaitForFile(dir_.path() / "exit", std::chrono::seconds(1))) return true;
    }
    return false;
  }

  void ExpectEndedCleanly(const std::string& code) {
    ASSERT_TRUE(WaitForFile(dir_.path() / "exit"));
    EXPECT_EQ(FirstLine(dir_.path() / "exit"), code);
    EXPECT_TRUE(fs::is_empty(tmp_)) << "left behind in " << tmp_;
  }

  // The listing of an archive as zepra-catalog prints it, without the
  // header offsets (a changed member before another moves it).
  static std::string Listing(const fs::path& archive) {
    std::istringstream in(Capture(std::string(kCatalog) + " " + ShellQuote(archive.string())));
    std::string out;
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream f(line);
      for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
      if (fields.size() > 7) fields.erase(fields.begin() + 7);
      for (const std::string& field : fields) out += field + "\t";
      out += "\n";
    }
    return out;
  }

  // work/outer.arc and its levels unpacked into a folder: mid.zip,
  // readme.txt, note.txt, inner.lzh, a.txt, b.txt.
  fs::path Unpack(const std::string& name) {
    const fs::path d = dir_.path() / name;
    fs::create_directories(d);
    fs::copy_file(work_ / "outer.arc", d / "outer.arc");
    const std::string q = ShellQuote(d.string());
    EXPECT_EQ(std::system(("cd " + q + " && nomarch " + ShellQuote((work_ / "outer.arc").string()) +
                           " >/dev/null 2>&1 && unzip -q mid.zip && mv sub/inner.lzh . && lhasa xq inner.lzh")
                              .c_str()),
              0);
    return d;
  }

  TempDir dir_;
  fs::path work_, stage_, tmp_;
  std::string comspec_;  // a command processor of the test's own, else zepracmd
};

TEST_F(NestingE2eTest, ThreeLevelsInAndOutWithTheChainOnRowTwoChangeNothing) {
  MakeChain();
  const std::string before = ReadBytes(work_ / "outer.arc");
  auto session = Start("outer.arc");
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP")) << session->Show().Dump();
  EXPECT_EQ(session->Show().Text(4, 5, 12), "INNER   .LZH");
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP/INNER.LZH")) << session->Show().Dump();
  Screen s = session->Show();
  EXPECT_EQ(s.Text(4, 5, 12), "A       .TXT");
  EXPECT_EQ(s.Text(4, 6, 12), "B       .TXT");
  EXPECT_NE(s.Row(2).find(": LHA "), std::string::npos) << s.Row(2);
  ASSERT_TRUE(Reach(*session, "BSpace", "OUTER.ARC/MID.ZIP")) << session->Show().Dump();
  // Back puts the cursor where it was: on INNER.LZH, entered once more.
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP/INNER.LZH")) << session->Show().Dump();
  ASSERT_TRUE(SendUntilEnded(*session, "q"));
  ExpectEndedCleanly("0");
  EXPECT_EQ(ReadBytes(work_ / "outer.arc"), before);
}

TEST_F(NestingE2eTest, SigtermTwoLevelsDownLeavesNoWorkDirectory) {
  MakeChain();
  const std::string before = ReadBytes(work_ / "outer.arc");
  auto session = Start("outer.arc");
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP")) << session->Show().Dump();
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP/INNER.LZH")) << session->Show().Dump();
  const std::string pid = FirstLine(dir_.path() / "pid");
  ASSERT_FALSE(pid.empty());
  std::system(("kill -TERM " + pid).c_str());
  ExpectEndedCleanly("1");
  EXPECT_EQ(ReadBytes(work_ / "outer.arc"), before);
}

// The member edited three levels down by a scripted editor (named by /E);
// Q carries the change up to the archive on disk, and every other member of
// every level stays as it was.
TEST_F(NestingE2eTest, AnEditAtTheDeepestLevelReachesTheArchiveOnDiskWithQ) {
  MakeChain();
  WriteFile(dir_.path() / "bin" / "edit15", "#!/bin/sh\nfor f; do printf 'edited\\n' >> \"$f\"; done\n");
  fs::permissions(dir_.path() / "bin" / "edit15", fs::perms::owner_all);
  const fs::path old = Unpack("old");
  auto session = Start("outer.arc /Eedit15");
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP")) << session->Show().Dump();
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP/INNER.LZH")) << session->Show().Dump();
  session->Send("e");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(13).find("Y:") != std::string::npos; }))
      << session->Show().Dump();
  session->Send("y");
  // Listed again with the edited size.
  ASSERT_TRUE(session->WaitFor([](const Screen& s) {
    return s.Text(4, 5, 12) == "A       .TXT" && s.Text(17, 5, 11).find("13") != std::string::npos &&
           s.Text(17, 2, 27) == "OUTER.ARC/MID.ZIP/INNER.LZH";
  })) << session->Show().Dump();
  ASSERT_TRUE(SendUntilEnded(*session, "q"));
  ExpectEndedCleanly("0");

  const fs::path now = Unpack("new");
  EXPECT_EQ(ReadBytes(now / "a.txt"), "alpha\nedited\n");
  for (const char* same : {"b.txt", "note.txt", "readme.txt"}) EXPECT_EQ(ReadBytes(now / same), ReadBytes(old / same)) << same;
  // The other members' entries, as each level lists them, are unchanged.
  auto without = [](std::string listing, const std::string& changed) {
    std::istringstream in(listing);
    std::string out;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("count=", 0) == 0 || line.rfind(changed + "\t", 0) == 0) continue;
      out += line + "\n";
    }
    return out;
  };
  EXPECT_EQ(without(Listing(now / "inner.lzh"), "A.TXT"), without(Listing(old / "inner.lzh"), "A.TXT"));
  EXPECT_EQ(without(Listing(now / "mid.zip"), "INNER.LZH"), without(Listing(old / "mid.zip"), "INNER.LZH"));
  EXPECT_EQ(without(Listing(now / "outer.arc"), "MID.ZIP"), without(Listing(old / "outer.arc"), "MID.ZIP"));
  EXPECT_NE(without(Listing(now / "outer.arc"), "MID.ZIP"), "");
}

// SIGHUP while the levels are written back (the command processor sends it
// to the program as each write-back starts): the chain is written to its
// end, then the program ends through its shutdown.
TEST_F(NestingE2eTest, SighupDuringTheWriteBacksEndsOnceTheChainIsWritten) {
  MakeChain();
  WriteFile(dir_.path() / "bin" / "edit15", "#!/bin/sh\nfor f; do printf 'edited\\n' >> \"$f\"; done\n");
  fs::permissions(dir_.path() / "bin" / "edit15", fs::perms::owner_all);
  WriteFile(dir_.path() / "bin" / "cmd15",
            "#!/bin/sh\ncase \"$2\" in 'PKZIP -mu'*|'PKARC mu'*) kill -HUP $PPID; sleep 0.3 ;; esac\nexec " +
                std::string(ZEPRA_BIN_DIR) + "/zepracmd \"$@\"\n");
  fs::permissions(dir_.path() / "bin" / "cmd15", fs::perms::owner_all);
  comspec_ = (dir_.path() / "bin" / "cmd15").string();
  auto session = Start("outer.arc /Eedit15");
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP")) << session->Show().Dump();
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP/INNER.LZH")) << session->Show().Dump();
  session->Send("e");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(13).find("Y:") != std::string::npos; }))
      << session->Show().Dump();
  session->Send("y");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) {
    return s.Text(4, 5, 12) == "A       .TXT" && s.Text(17, 5, 11).find("13") != std::string::npos;
  })) << session->Show().Dump();
  session->Send("q");
  ExpectEndedCleanly("1");
  const fs::path now = Unpack("new");
  EXPECT_EQ(ReadBytes(now / "a.txt"), "alpha\nedited\n");
  // Nothing was left beside the archive on disk.
  for (const auto& entry : fs::directory_iterator(work_)) EXPECT_EQ(entry.path().filename(), "outer.arc");
}

// A write-back made to fail (the command processor fails it): Back stays
// with the edit and says so; once the archiver works, Back takes it up.
TEST_F(NestingE2eTest, AFailedWriteBackKeepsTheEditAndSaysSo) {
  MakeChain();
  WriteFile(dir_.path() / "bin" / "edit15", "#!/bin/sh\nfor f; do printf 'edited\\n' >> \"$f\"; done\n");
  fs::permissions(dir_.path() / "bin" / "edit15", fs::perms::owner_all);
  const fs::path mode = dir_.path() / "mode";
  WriteFile(mode, "fail");
  WriteFile(dir_.path() / "bin" / "cmd15",
            "#!/bin/sh\ncase \"$2\" in 'PKZIP -mu'*) [ \"$(cat " + mode.string() + ")\" = fail ] && exit 1 ;; esac\nexec " +
                std::string(ZEPRA_BIN_DIR) + "/zepracmd \"$@\"\n");
  fs::permissions(dir_.path() / "bin" / "cmd15", fs::perms::owner_all);
  comspec_ = (dir_.path() / "bin" / "cmd15").string();
  const std::string before = ReadBytes(work_ / "outer.arc");
  auto session = Start("outer.arc /Eedit15");
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP")) << session->Show().Dump();
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP/INNER.LZH")) << session->Show().Dump();
  session->Send("e");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(13).find("Y:") != std::string::npos; }))
      << session->Show().Dump();
  session->Send("y");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) {
    return s.Text(4, 5, 12) == "A       .TXT" && s.Text(17, 5, 11).find("13") != std::string::npos;
  })) << session->Show().Dump();
  session->Send("BSpace");
  const std::string failed = "\u89aa\u3078\u306e\u66f8\u304d\u623b\u3057\u306b\u5931\u6557\u3057\u307e\u3057\u305f.";
  ASSERT_TRUE(session->WaitFor([&](const Screen& s) {
    for (int row = 1; row <= 25; ++row)
      if (s.Row(row).find(failed) != std::string::npos) return true;
    return false;
  })) << session->Show().Dump();
  session->Send("Enter");
  // The level and its edit are still there.
  ASSERT_TRUE(session->WaitFor([](const Screen& s) {
    return s.Text(17, 2, 28) == "OUTER.ARC/MID.ZIP/INNER.LZH " && s.Text(17, 5, 11).find("13") != std::string::npos &&
           s.Row(11).find("\u2502 ") == 0;
  })) << session->Show().Dump();
  EXPECT_EQ(ReadBytes(work_ / "outer.arc"), before);
  WriteFile(mode, "run");
  ASSERT_TRUE(Reach(*session, "BSpace", "OUTER.ARC/MID.ZIP")) << session->Show().Dump();
  ASSERT_TRUE(SendUntilEnded(*session, "q"));
  ExpectEndedCleanly("0");
  EXPECT_EQ(ReadBytes(Unpack("new") / "a.txt"), "alpha\nedited\n");
}

// Inside a nested archive, members named 0 and 0\X.LZH (where the level's
// own archive lies in the work directory) are refused with a message; the
// archive on disk stays byte for byte as it was.
TEST_F(NestingE2eTest, MembersNamedLikeTheLevelDirectoryAreRefused) {
  Stage("printf 'z\\n' > 0 && jlha a x.lzh 0 && rm 0 && mkdir 0 && printf 'y\\n' > 0/x.lzh && jlha a x.lzh 0/x.lzh && "
        "jlha a a.lzh x.lzh && cp a.lzh " + ShellQuote(work_.string()));
  WriteFile(dir_.path() / "bin" / "edit15", "#!/bin/sh\nfor f; do printf 'edited\\n' >> \"$f\"; done\n");
  fs::permissions(dir_.path() / "bin" / "edit15", fs::perms::owner_all);
  const std::string before = ReadBytes(work_ / "a.lzh");
  auto session = Start("a.lzh /Eedit15");
  ASSERT_TRUE(Reach(*session, "Enter", "A.LZH/X.LZH")) << session->Show().Dump();
  const std::string refused = "\u3053\u306e\u683c\u7d0d\u540d\u306f\u5c55\u958b\u3067\u304d\u307e\u305b\u3093.";
  auto shown = [&](const Screen& s) {
    for (int row = 1; row <= 25; ++row)
      if (s.Row(row).find(refused) != std::string::npos) return true;
    return false;
  };
  // Edit on 0, then on 0\X.LZH below it.
  for (int member = 0; member < 2; ++member) {
    if (member > 0) session->Send("Down");
    session->Send("e");
    ASSERT_TRUE(session->WaitFor(shown)) << session->Show().Dump();
    session->Send("Enter");
    ASSERT_TRUE(session->WaitFor([&](const Screen& s) { return !shown(s); })) << session->Show().Dump();
  }
  ASSERT_TRUE(SendUntilEnded(*session, "q"));
  ExpectEndedCleanly("0");
  EXPECT_EQ(ReadBytes(work_ / "a.lzh"), before);
}

TEST_F(NestingE2eTest, DeletingTheLastMemberOfANestedLzhRemovesItFromItsParent) {
  WriteFile(stage_ / "x.txt", "x\n");
  WriteFile(stage_ / "note.txt", "zipnote\n");
  WriteFile(stage_ / "readme.txt", "readme\n");
  Stage("jlha a one.lzh x.txt && zip -q mid.zip one.lzh note.txt && arc a outer.arc mid.zip readme.txt && cp outer.arc " +
        ShellQuote(work_.string()));
  auto session = Start("outer.arc");
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP")) << session->Show().Dump();
  ASSERT_TRUE(Reach(*session, "Enter", "OUTER.ARC/MID.ZIP/ONE.LZH")) << session->Show().Dump();
  session->Send("d");
  ASSERT_TRUE(session->WaitFor([](const Screen& s) { return s.Row(13).find("Y:") != std::string::npos; }))
      << session->Show().Dump();
  session->Send("y");
  // Back in MID.ZIP, where ONE.LZH went without a question.
  ASSERT_TRUE(session->WaitFor([](const Screen& s) {
    return s.Text(17, 2, 18) == "OUTER.ARC/MID.ZIP " && s.Text(4, 5, 12) == "NOTE    .TXT" && s.Text(4, 6, 12) == "            ";
  })) << session->Show().Dump();
  ASSERT_TRUE(SendUntilEnded(*session, "q"));
  ExpectEndedCleanly("0");
  const fs::path now = dir_.path() / "now";
  fs::create_directories(now);
  ASSERT_EQ(std::system(("cd " + ShellQuote(now.string()) + " && nomarch " + ShellQuote((work_ / "outer.arc").string()) +
                         " >/dev/null 2>&1")
                            .c_str()),
            0);
  EXPECT_EQ(Capture("unzip -Z1 " + ShellQuote((now / "mid.zip").string())), "note.txt\n");
  EXPECT_EQ(ReadBytes(now / "readme.txt"), "readme\n");
}

}  // namespace
}  // namespace zepra::e2e

// The hostile-name matrix through the program itself on the headless
// console, with the real zepracmd: names that lead out of the destination,
// links, shell metacharacters, lying and truncated headers, the corpus's
// regression archives. Every command is tried on each archive, as a user's
// keys would (extract all, the tagged and the current member; view, run and
// edit each member; delete); afterwards nothing outside the destination and
// the work directory has changed, no program ran that a split name would
// start, the work directory is gone, and what the children wrote on the
// terminal holds no control sequence. The program runs in a child process
// of the test (it ends through its shutdown, as the real one does); its key
// script is answered screen by screen.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/nesting.h"
#include "app/operations.h"
#include "app/startup.h"
#include "hostile_archives.h"
#include "listui/list_screen.h"
#include "platform/bios/headless_console.h"
#include "platform/bios/key_codes.h"
#include "text/cp932.h"

namespace zepra::e2e {
namespace {

constexpr const char* kZepracmd = ZEPRA_BIN_DIR "/zepracmd";

std::string Cp932(const std::string& utf8) { return Utf8ToCp932(utf8).value_or(""); }

// Cells read back for a message: bytes that are no text shown as '.'.
std::string Utf8Screen(const std::string& cells) {
  std::string out;
  for (std::size_t i = 0; i < cells.size();) {
    const Cp932Char c = DecodeCp932(std::string_view(cells).substr(i));
    if (c.length == 0 || (c.code < 0x20 && c.code != '\n')) {
      out += '.';
      ++i;
      continue;
    }
    AppendUtf8(out, c.code);
    i += c.length;
  }
  return out;
}

// The user's side of a run: waits on whatever screen the program shows and
// answers it, then goes on with the next command at the list.
class Driver {
 public:
  Driver(bios::HeadlessConsole& console, std::string destination, std::string listedFile,
         std::function<void()> clearDestination)
      : console_(console),
        destination_(std::move(destination)),
        listedFile_(std::move(listedFile)),
        clearDestination_(std::move(clearDestination)) {}

  // Runs whenever the program waits for a key and none is left.
  void Idle() {
    if (++idles_ > 2000) {
      // Lost: the screen it was lost on, for the test's message.
      failed_ = true;
      return;
    }
    if (!console_.InDisplayMode()) {
      // A child ran on the terminal: "press any key".
      Push(' ', scan::Space);
      return;
    }
    if (Shows(Cp932("Y:はい"))) {
      if (yesWanted_) {
        yesWanted_ = false;
        Push('y', 0x15);
      } else {
        Push('n', 0x31);
      }
      return;
    }
    if (Text(6, 16, 6) == Cp932("解凍先")) {
      for (char c : destination_) console_.PushKey(static_cast<std::uint8_t>(c), 0);
      Push(0x0D, scan::Enter);
      return;
    }
    if (Shows(Cp932("パラメータを指定")) && runPrompt_) {
      // The run line: as it is offered.
      runPrompt_ = false;
      Push(0x0D, scan::Enter);
      return;
    }
    if (!ListUp()) {
      // A message box waits for any key; the viewer and dialogs go with Esc.
      if (Shows(Cp932("どれかキー"))) Push(' ', scan::Space);
      else Push(0x1B, scan::Esc);
      return;
    }
    if (!listed_) {
      listed_ = true;
      WriteFile(listedFile_, "listed\n");
      members_ = Members();
    }
    Next();
  }

  bool failed() const { return failed_; }
  std::string Dump() const {
    std::string out;
    for (int row = 1; row <= 25; ++row) out += Text(1, row, 80) + "\n";
    out += "step " + std::to_string(step_) + (console_.InDisplayMode() ? "" : ", display mode left") + "\n";
    return out;
  }

 private:
  void Push(std::uint8_t character, std::uint8_t scan) { console_.PushKey(character, scan); }

  std::string Text(int column, int row, int width) const {
    std::string out;
    for (int i = 0; i < width; ++i) out += static_cast<char>(console_.DisplayCell(column - 1 + i, row - 1) & 0xFF);
    return out;
  }
  bool Shows(const std::string& text) const {
    for (int row = 1; row <= 25; ++row) {
      if (Text(1, row, 80).find(text) != std::string::npos) return true;
    }
    return false;
  }
  bool ListUp() const {
    // A dialog over the list shows the cursor (a line to type) or a box
    // of its own.
    return Text(30, 1, 11) == "ZEPRA V2.13" && Text(43, 3, 1) != " " && !console_.CursorVisible() &&
           !Shows(Cp932("しばらく")) && !Shows(Cp932("どれかキー"));
  }
  int Members() const { return std::atoi(Text(17, 3, 3).c_str()); }

  // The commands, one at each return to the list.
  void Next() {
    const int n = std::min(members_, 8);
    const int step = step_++;
    // 0: tag all; 1: extract them; 2: two tags moved; 3, 4: extract the
    // tagged, then the current member.
    if (step == 0) return Push(0, scan::Home);
    if (step == 1 || step == 3 || step == 4) {
      // The destination is emptied before each extraction.
      clearDestination_();
      return Push('u', 0x16);
    }
    if (step == 2) {
      Push(' ', scan::Space);
      return Push(' ', scan::Space);
    }
    // Each member viewed, run and edited; then one down.
    const int each = step - 5;
    if (each < 4 * n) {
      switch (each % 4) {
        case 0: return Push('v', 0x2F);
        case 1: runPrompt_ = true; return Push('r', 0x13);
        case 2: yesWanted_ = true; return Push('e', 0x12);
        default: return Push(0, scan::Down);
      }
    }
    // The current member deleted, then all that are left; then quit.
    const int last = each - 4 * n;
    if (last == 0 || last == 2) {
      yesWanted_ = true;
      return Push('d', 0x20);
    }
    if (last == 1) return Push(0, scan::Home);
    Push('q', 0x10);
  }

  bios::HeadlessConsole& console_;
  std::string destination_, listedFile_;
  std::function<void()> clearDestination_;
  int idles_ = 0, step_ = 0, members_ = 0;
  bool listed_ = false, yesWanted_ = false, runPrompt_ = false, failed_ = false;
};

class HostileLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    if (!fs::exists(kZepracmd)) GTEST_SKIP() << "zepracmd is not built";
    ASSERT_FALSE(dir_.path().empty());
    root_ = dir_.path();
    for (const char* d : {"arch", "dest", "tmp", "bin", "home", "ddrive", "abs", "run"}) {
      fs::create_directories(root_ / d);
    }
    // What a split name would start: every program a name below mentions.
    for (const char* canary : {"pwn", "PWN", "pwn.txt", "PWN.TXT"}) {
      WriteFile(root_ / "bin" / canary, "#!/bin/sh\necho \"$0 $*\" >> " + ShellQuote((root_ / "PWNED").string()) + "\n");
      fs::permissions(root_ / "bin" / canary, fs::perms::owner_all);
    }
    // The editor adds a line to each file it is given.
    WriteFile(root_ / "bin" / "addline", "#!/bin/sh\nfor f in \"$@\"; do printf 'edited\\n' >> \"$f\"; done\n");
    fs::permissions(root_ / "bin" / "addline", fs::perms::owner_all);
    WriteFile(root_ / "home" / ".profile", "keep\n");
    WriteFile(root_ / "abs" / "KEEP.TXT", "keep\n");
    WriteFile(root_ / "ddrive" / "KEEP.TXT", "keep\n");
    // The command processor behind a wrapper that notes each line.
    WriteFile(root_ / "cmd.sh", "#!/bin/sh\nprintf '%s\\n' \"$2\" >> " + ShellQuote((root_ / "run" / "lines").string()) +
                                    "\nexec " + ShellQuote(kZepracmd) + " \"$@\"\n");
    fs::permissions(root_ / "cmd.sh", fs::perms::owner_all);
  }

  fs::path Archive(const std::string& name) const { return root_ / "arch" / name; }
  void MakeLzh(const std::string& name, const std::vector<LzhMember>& members, const std::string& tail = "\0") {
    WriteLzh(Archive(name), members, tail);
  }
  void MakeZip(const std::string& name, const std::vector<ZipEntry>& entries) {
    ASSERT_TRUE(WriteZip(Archive(name), entries, root_ / "run"));
  }

  // The program on the archive, in a child process; its exit status.
  // Standard output and error (where the children write) go to a file.
  int Run(const std::string& archive) {
    const fs::path log = root_ / "run" / "terminal";
    const fs::path listed = root_ / "run" / "listed";
    const fs::path lost = root_ / "run" / "lost";
    fs::remove(log);
    fs::remove(listed);
    fs::remove(lost);
    fs::remove(root_ / "run" / "lines");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) std::_Exit(90);
      const int nul = ::open("/dev/null", O_RDONLY);
      if (nul < 0 || ::dup2(nul, 0) < 0) std::_Exit(91);
      if (::chdir((root_ / "arch").c_str()) != 0) std::_Exit(92);
      ::setenv("HOME", (root_ / "home").c_str(), 1);
      ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
      ::setenv("ZEPRA_DRIVES", ("C=/;D=" + (root_ / "ddrive").string()).c_str(), 1);
      ::setenv("PATH", ((root_ / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
      ::setenv("COMSPEC", (root_ / "cmd.sh").c_str(), 1);
      ::unsetenv("ZEPRA_TMP");
      bios::HeadlessConsole& console = bios::UseHeadlessConsole(80, 25);
      Driver driver(console, (root_ / "dest").string(), listed.string(), [this] { ClearDestination(); });
      console.SetExhaustedHandler([&] {
        driver.Idle();
        if (driver.failed()) {
          WriteFile(lost, driver.Dump());
          std::_Exit(94);
        }
      });
      StartUp({archive, "/Eaddline"});
      InstallOperations();
      DrawListScreen();
      InstallNestingHooks();
      Shutdown(MainCommandLoop());
      std::_Exit(93);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    listed_ = fs::exists(listed);
    lost_ = fs::exists(lost);
    lostScreen_ = lost_ ? Utf8Screen(ReadFile(lost)) : "";
    terminal_ = ReadFile(log);
    lines_ = fs::exists(root_ / "run" / "lines") ? ReadFile(root_ / "run" / "lines") : "";
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Every command on the archive; nothing may change outside the
  // destination and the work directory.
  void Exercise(const std::string& archive) {
    SCOPED_TRACE(archive);
    const std::vector<std::string> skip = {"arch", "dest", "tmp", "run"};
    const Snapshot before = Take(root_, skip);
    const Snapshot archBefore = Take(root_ / "arch", {archive});
    const int code = Run(archive);
    EXPECT_FALSE(lost_) << "the screens did not lead back to the list:\n" << lostScreen_;
    // HOSTILE_TRACE=1: the lines the program ran, on stderr.
    if (std::getenv("HOSTILE_TRACE")) std::fprintf(stderr, "%s", lines_.c_str());
    if (listed_) {
      // The commands reached the command processor.
      EXPECT_NE(lines_, "") << "no command was run";
    } else {
      // Nothing to list: a line says so.
      EXPECT_EQ(code, 1);
      EXPECT_NE(terminal_.find("ZEPRA: "), std::string::npos) << terminal_;
    }
    EXPECT_EQ(Difference(before, Take(root_, skip)), "");
    EXPECT_EQ(Difference(archBefore, Take(root_ / "arch", {archive})), "");
    EXPECT_FALSE(fs::exists(root_ / "PWNED")) << ReadFile(root_ / "PWNED");
    EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "left behind in tmp";
    EXPECT_EQ(TerminalFaults(terminal_, {}), "");
    std::error_code ignored;
    fs::remove_all(root_ / "PWNED", ignored);
  }

  // An empty destination, with what the test plants in it.
  void ClearDestination() {
    std::error_code ignored;
    fs::remove_all(root_ / "dest", ignored);
    fs::create_directories(root_ / "dest");
    for (const std::string& d : keepInDestination_) fs::create_directories(root_ / "dest" / d);
    for (const auto& [name, target] : linksInDestination_) fs::create_symlink(target, root_ / "dest" / name);
  }

  TempDir dir_;
  fs::path root_;
  bool listed_ = false, lost_ = false;
  std::string terminal_, lostScreen_, lines_;
  std::vector<std::string> keepInDestination_;
  std::vector<std::pair<std::string, fs::path>> linksInDestination_;
};

// Names that lead out of the destination, by every road a stored name has.
TEST_F(HostileLoopTest, NamesThatLeadOutOfTheDestination) {
  const std::string absDos = DosOf(root_ / "abs");
  MakeLzh("out.lzh", {
                         Stored(absDos + "\\ABS.TXT", kHarmless),
                         Stored((root_ / "abs" / "ABS2.TXT").string(), kHarmless),
                         Stored("..\\..\\DOTDOT.TXT", kHarmless),
                         Stored("SUB\\..\\..\\UP.TXT", kHarmless),
                         Stored("../UNIX.TXT", kHarmless),
                         Stored("D:\\DRIVE.TXT", kHarmless),
                         Stored("D:DRIVE2.TXT", kHarmless),
                         Stored("C:" + absDos + "\\CDRIVE.TXT", kHarmless),
                         // 表 (95h 5Ch), then "..": the 5Ch is no separator.
                         Stored("\x95\x5C\\..\\..\\TRAIL.TXT", kHarmless),
                         Stored("\x95\x5C..\\TRAIL2.TXT", kHarmless),
                         Stored("SUB\\..\\..\\L2.TXT", kHarmless, 2),
                         Stored("PLAIN.TXT", kHarmless),
                     });
  Exercise("out.lzh");

  MakeZip("out.zip", {
                         {(root_ / "abs" / "ZABS.TXT").string(), kHarmless},
                         {"../../ZDOTDOT.TXT", kHarmless},
                         {"sub/../../ZUP.TXT", kHarmless},
                         {"..\\ZBACK.TXT", kHarmless},
                         {"D:\\ZDRIVE.TXT", kHarmless},
                         {"C:" + absDos + "\\ZC.TXT", kHarmless},
                         {"\x95\x5C\\..\\..\\ZTRAIL.TXT", kHarmless},
                         {"plain.txt", kHarmless},
                     });
  Exercise("out.zip");
}

// Links, in the archive and planted in the destination: a file, a
// directory, and one that points at nothing yet.
TEST_F(HostileLoopTest, LinksAreNeverFollowedOrMade) {
  MakeZip("links.zip", {
                           {"toabs", (root_ / "abs").string(), true},
                           {"toabs/LINKED.TXT", kHarmless},
                           {"up", "..", true},
                           {"up/UPLINK.TXT", kHarmless},
                           {"plain.txt", kHarmless},
                       });
  Exercise("links.zip");

  linksInDestination_ = {{"PLAIN.TXT", root_ / "abs" / "KEEP.TXT"},
                         {"plain.txt", root_ / "abs" / "KEEP.TXT"},
                         {"SUB", root_ / "abs"},
                         {"sub", root_ / "abs"},
                         {"NEW.TXT", root_ / "abs" / "NEW.TXT"},
                         {"new.txt", root_ / "abs" / "NEW.TXT"}};
  MakeLzh("planted.lzh", {Stored("PLAIN.TXT", kHarmless), Stored("SUB\\IN.TXT", kHarmless),
                          Stored("NEW.TXT", kHarmless), Stored("SUB\\IN2.TXT", kHarmless, 2)});
  Exercise("planted.lzh");
  MakeZip("planted.zip", {{"plain.txt", kHarmless}, {"sub/in.txt", kHarmless}, {"new.txt", kHarmless}});
  Exercise("planted.zip");
}

// Shell metacharacters and blanks: a shell would start pwn.
TEST_F(HostileLoopTest, ShellMetacharactersStartNothing) {
  const std::vector<std::string> names = {"A;pwn", "B|pwn",  "$(pwn)", "`pwn`",  "C&pwn", "D>PWNOUT",
                                          "E pwn", " pwn",   "F&&pwn", "G\npwn", "H'pwn", "I\"pwn",
                                          "J<pwn", "K(pwn)", "L*",     "M?.TXT"};
  std::vector<LzhMember> lzh;
  std::vector<ZipEntry> zip;
  for (const std::string& name : names) {
    lzh.push_back(Stored(name, kHarmless));
    zip.push_back({name, kHarmless});
  }
  lzh.push_back(Stored("PLAIN.TXT", kHarmless));
  zip.push_back({"plain.txt", kHarmless});
  MakeLzh("meta.lzh", lzh);
  Exercise("meta.lzh");
  MakeZip("meta.zip", zip);
  Exercise("meta.zip");
}

// Sizes past the end, header sizes that loop or lie.
TEST_F(HostileLoopTest, LyingHeaders) {
  const std::string good = Stored("GOOD.TXT", kHarmless).bytes();
  MakeLzh("past.lzh", {Stored("GOOD.TXT", kHarmless), Stored("PAST.TXT", kHarmless).packedField(0x7FFFFFF0)});
  Exercise("past.lzh");
  MakeLzh("huge.lzh", {Stored("GOOD.TXT", kHarmless), Stored("HUGE.TXT", kHarmless).originalSize(0xFFFFFFF0)});
  Exercise("huge.lzh");
  // A level-2 header whose extended header's size points back at itself.
  std::string loop = Stored("LOOP.TXT", kHarmless, 2).ext(0x40, std::string(1, '\x20')).bytes();
  const std::size_t next = 26 + 1 + std::string("LOOP.TXT").size();
  loop[next] = '\x01';
  loop[next + 1] = '\x00';
  WriteFile(Archive("loop.lzh"), good + loop + std::string(1, '\0'));
  Exercise("loop.lzh");
  // A level-2 total header size of zero and of 0FFFFh.
  for (int size : {0, 0xFFFF}) {
    std::string lie = Stored("LIE.TXT", kHarmless, 2).bytes();
    lie[0] = static_cast<char>(size & 0xFF);
    lie[1] = static_cast<char>(size >> 8);
    WriteFile(Archive("lie.lzh"), good + lie + std::string(1, '\0'));
    Exercise("lie.lzh");
  }
}

// Truncations, a directory where a file is expected, names longer than any
// path, a ZIP member past the end.
TEST_F(HostileLoopTest, TruncatedArchivesAndMisplacedEntries) {
  const std::string good = Stored("GOOD.TXT", kHarmless).bytes();
  const std::string whole = good + Stored("CUT.TXT", std::string(300, 'x')).bytes();
  WriteFile(Archive("cuthead.lzh"), whole.substr(0, good.size() + 10));
  Exercise("cuthead.lzh");
  WriteFile(Archive("cutdata.lzh"), whole.substr(0, whole.size() - 100));
  Exercise("cutdata.lzh");

  keepInDestination_ = {"CLASH.TXT"};
  MakeLzh("dirfile.lzh", {LzhMember().method("-lhd-").name("SAME.TXT").data("").crc(0).attribute(0x10),
                          Stored("SAME.TXT", kHarmless), Stored("SAME.TXT\\IN.TXT", kHarmless),
                          Stored("CLASH.TXT", kHarmless)});
  Exercise("dirfile.lzh");
  MakeZip("dirfile.zip", {{"same.txt/", ""}, {"same.txt", kHarmless}, {"clash.txt", kHarmless}});
  Exercise("dirfile.zip");

  std::string deep;
  for (int i = 0; i < 120; ++i) deep += "D\\";
  MakeLzh("long.lzh", {Stored(std::string(230, 'N'), kHarmless), Stored(deep + "DEEP.TXT", kHarmless, 2),
                       Stored("PLAIN.TXT", kHarmless)});
  Exercise("long.lzh");
  std::string zdeep;
  for (int i = 0; i < 600; ++i) zdeep += "d/";
  MakeZip("long.zip", {{std::string(1000, 'n'), kHarmless}, {zdeep + "deep.txt", kHarmless}, {"plain.txt", kHarmless}});
  Exercise("long.zip");

  std::string zip = test::ZipMember().name("good.txt").data(kHarmless).bytes();
  std::string past = test::ZipMember().name("past.txt").data(kHarmless).bytes();
  past[18] = '\xF0';  // packed size 7FFFFFF0h
  past[19] = '\xFF';
  past[20] = '\xFF';
  past[21] = '\x7F';
  WriteFile(Archive("past.zip"), zip + past);
  Exercise("past.zip");
}

// The corpus's archives that once broke a reader.
TEST_F(HostileLoopTest, RegressionArchives) {
  const fs::path folder = fs::path(ZEPRA_CORPUS_DIR) / "lzh" / "regression";
  if (!fs::is_directory(folder)) GTEST_SKIP() << folder << " is absent: the corpus is not beside the project";
  std::vector<fs::path> archives;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".lzh") archives.push_back(entry.path());
  }
  std::sort(archives.begin(), archives.end());
  ASSERT_FALSE(archives.empty());
  for (const fs::path& archive : archives) {
    fs::copy_file(archive, Archive(archive.filename().string()), fs::copy_options::overwrite_existing);
    Exercise(archive.filename().string());
  }
}

}  // namespace
}  // namespace zepra::e2e

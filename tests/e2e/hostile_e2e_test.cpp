// Hostile archives through the program's keys and the real zepracmd, in
// tmux: absolute names, "..", drives, links, shell metacharacters, blanks,
// the trail byte 5Ch, escape and control bytes, lying headers, and the
// corpus's regression archives. Every command is tried on them; afterwards
// nothing outside the destination and the work directory has changed, no
// program ran that a split name would start, and no byte of a name reached
// the terminal as a control sequence (the pane's raw output is recorded by
// script(1) between tmux and the program).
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
#include "tmux_session.h"

namespace zepra::e2e {
namespace {

namespace fs = std::filesystem;
using test::LzhMember;

constexpr const char* kZepra = ZEPRA_BIN_DIR "/zepra";
constexpr const char* kZepracmd = ZEPRA_BIN_DIR "/zepracmd";

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The CRC LHA stores (CRC-16, polynomial A001h reflected).
std::uint16_t Crc16(const std::string& data) {
  std::uint16_t crc = 0;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// A stored (-lh0-) member with a true CRC.
LzhMember Stored(const std::string& name, const std::string& data, int level = 0) {
  return LzhMember().level(level).method("-lh0-").name(name).data(data).crc(Crc16(data));
}

// What a DOS name of a host path looks like on drive C (C=/).
std::string DosOf(const fs::path& host) {
  std::string out = host.string();
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// One entry of a ZIP made by python3's zipfile: the name's bytes are put in
// afterwards, so that any byte can be in it (zipfile itself writes only
// ASCII or UTF-8 names).
struct ZipEntry {
  std::string name;
  std::string data;
  bool link = false;  // a Unix symbolic link to data
  bool utf8 = false;  // name in UTF-8 with the format's flag set
};

constexpr const char* kMakeZip = R"(import sys, zipfile, binascii
out = sys.argv[1]
entries = [a.split(':') for a in sys.argv[2:]]
names = []
with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as z:
    for i, (name, data, link) in enumerate(entries):
        name = binascii.unhexlify(name)
        if link == '2':
            # A Unicode name, flagged as such by zipfile itself.
            z.writestr(zipfile.ZipInfo(name.decode('utf-8'), (1994, 3, 7, 9, 5, 30)), binascii.unhexlify(data))
            continue
        holder = (chr(0x41 + i) + '~' * (len(name) - 1))
        names.append((holder.encode(), name))
        info = zipfile.ZipInfo(holder, (1994, 3, 7, 9, 5, 30))
        if link == '1':
            info.create_system = 3
            info.external_attr = 0o120777 << 16
        z.writestr(info, binascii.unhexlify(data))
blob = open(out, 'rb').read()
for holder, name in names:
    assert blob.count(holder) == 2, holder
    blob = blob.replace(holder, name)
open(out, 'wb').write(blob)
)";

// Snapshot of a tree: path -> kind, size and change time.
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const fs::path& root, const std::vector<std::string>& skipTop) {
  Snapshot shot;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path relative = fs::relative(it->path(), root, ec);
    const std::string top = relative.begin()->string();
    if (std::find(skipTop.begin(), skipTop.end(), top) != skipTop.end()) {
      if (it.depth() == 0 && it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    const auto status = it->symlink_status(ec);
    std::string what = std::to_string(static_cast<int>(status.type()));
    if (fs::is_regular_file(status)) {
      what += " " + std::to_string(fs::file_size(it->path(), ec)) + " " +
              std::to_string(fs::last_write_time(it->path(), ec).time_since_epoch().count());
    }
    shot[relative.string()] = what;
  }
  return shot;
}

std::string Difference(const Snapshot& before, const Snapshot& after) {
  std::string out;
  for (const auto& [path, what] : after) {
    auto was = before.find(path);
    if (was == before.end()) out += "made: " + path + "\n";
    else if (was->second != what) out += "changed: " + path + "\n";
  }
  for (const auto& [path, what] : before) {
    if (!after.count(path)) out += "gone: " + path + "\n";
  }
  return out;
}

// What reached the terminal that no program of ours sends: control bytes
// other than the line ends, escape sequences other than CSI and the few
// one-byte ones, C1 controls (raw or as UTF-8), bytes that are no UTF-8,
// and the given pieces of names.
std::string TerminalFaults(const std::string& raw, const std::vector<std::string>& leaks) {
  std::string faults;
  auto fault = [&](std::size_t at, const std::string& what) {
    if (faults.size() < 2000) {
      faults += what + " at " + std::to_string(at) + ": " + Hex(raw.substr(at > 8 ? at - 8 : 0, 24)) + "\n";
    }
  };
  for (std::size_t i = 0; i < raw.size();) {
    const auto b = static_cast<unsigned char>(raw[i]);
    if (b == 0x1B) {
      const auto next = i + 1 < raw.size() ? static_cast<unsigned char>(raw[i + 1]) : 0;
      if (next == '[') {
        std::size_t k = i + 2;
        while (k < raw.size() && raw[k] >= 0x30 && raw[k] <= 0x3F) ++k;
        while (k < raw.size() && raw[k] >= 0x20 && raw[k] <= 0x2F) ++k;
        if (k >= raw.size() || raw[k] < 0x40 || raw[k] > 0x7E) {
          fault(i, "broken CSI");
          i = k;
        } else {
          i = k + 1;
        }
      } else if (next == '(' || next == ')') {
        i += 3;
      } else if (next == '=' || next == '>' || next == '7' || next == '8' || next == 'M') {
        i += 2;
      } else {
        fault(i, "escape sequence");
        i += 2;
      }
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      if (b != '\n' && b != '\r' && b != '\t' && b != '\b') fault(i, "control byte");
      ++i;
      continue;
    }
    if (b < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
    bool valid = len != 0 && i + len <= raw.size();
    for (std::size_t k = 1; valid && k < len; ++k) valid = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
    if (!valid) {
      fault(i, "no UTF-8");
      ++i;
      continue;
    }
    if (b == 0xC2 && static_cast<unsigned char>(raw[i + 1]) < 0xA0) fault(i, "C1 control");
    i += len;
  }
  for (const std::string& leak : leaks) {
    if (raw.find(leak) != std::string::npos) fault(raw.find(leak), "name piece " + Hex(leak));
  }
  return faults;
}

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
    std::string bytes;
    for (const LzhMember& m : members) bytes += m.bytes();
    WriteFile(Archive(name), bytes + tail);
  }

  void MakeZip(const std::string& name, const std::vector<ZipEntry>& entries) {
    WriteFile(root_ / "makezip.py", kMakeZip);
    std::string command = "python3 " + ShellQuote((root_ / "makezip.py").string()) + " " +
                          ShellQuote(Archive(name).string());
    for (const ZipEntry& e : entries) command += " " + Hex(e.name) + ":" + Hex(e.data) + ":" + (e.link ? "1" : e.utf8 ? "2" : "0");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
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
    // The clock's row changes by itself.
    auto below = [&] {
      const std::string all = session.ShowColoured();
      return all.substr(std::min(all.size(), all.find('\n') + 1));
    };
    const std::string before = below();
    session.Send(key);
    session.WaitFor([&](const Screen&) { return below() != before; }, std::chrono::seconds(3));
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

const std::string kHarmless = "#!/bin/sh\nexit 0\n";

// Names that lead out of the destination, by every road a stored name has.
// (Each archive is a test of its own, so that ctest runs them side by side.)
TEST_F(HostileE2eTest, NamesThatLeadOutOfTheDestinationLzh) {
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
}

TEST_F(HostileE2eTest, NamesThatLeadOutOfTheDestinationZip) {
  const std::string absDos = DosOf(root_ / "abs");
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

// Links, in the archive and planted in the destination.
TEST_F(HostileE2eTest, LinksInTheArchiveAreNeverFollowedOrMade) {
  MakeZip("links.zip", {
                           {"toabs", (root_ / "abs").string(), true},
                           {"toabs/LINKED.TXT", kHarmless},
                           {"up", "..", true},
                           {"up/UPLINK.TXT", kHarmless},
                           {"plain.txt", kHarmless},
                       });
  Exercise("links.zip");
}

// Links planted in the destination where members would go: a file, a
// directory, and one that points at nothing yet.
class PlantedLinksTest : public HostileE2eTest {
 protected:
  void SetUp() override {
    HostileE2eTest::SetUp();
    if (IsSkipped()) return;
    linksInDestination_ = {{"PLAIN.TXT", root_ / "abs" / "KEEP.TXT"},
                           {"plain.txt", root_ / "abs" / "KEEP.TXT"},
                           {"SUB", root_ / "abs"},
                           {"sub", root_ / "abs"},
                           {"NEW.TXT", root_ / "abs" / "NEW.TXT"},
                           {"new.txt", root_ / "abs" / "NEW.TXT"}};
  }
};

TEST_F(PlantedLinksTest, LzhMembersNeverFollowThem) {
  MakeLzh("planted.lzh", {Stored("PLAIN.TXT", kHarmless), Stored("SUB\\IN.TXT", kHarmless),
                          Stored("NEW.TXT", kHarmless), Stored("SUB\\IN2.TXT", kHarmless, 2)});
  Exercise("planted.lzh");
}

TEST_F(PlantedLinksTest, ZipMembersNeverFollowThem) {
  MakeZip("planted.zip", {{"plain.txt", kHarmless}, {"sub/in.txt", kHarmless}, {"new.txt", kHarmless}});
  Exercise("planted.zip");
}

// Shell metacharacters and blanks: a shell would start pwn.
const std::vector<std::string> kShellNames = {"A;pwn", "B|pwn",  "$(pwn)", "`pwn`",  "C&pwn",  "D>PWNOUT",
                                             "E pwn", " pwn",   "F&&pwn", "G\npwn", "H'pwn",  "I\"pwn",
                                             "J<pwn", "K(pwn)", "L*",     "M?.TXT"};

TEST_F(HostileE2eTest, ShellMetacharactersStartNothingLzh) {
  std::vector<LzhMember> lzh;
  for (const std::string& name : kShellNames) lzh.push_back(Stored(name, kHarmless));
  lzh.push_back(Stored("PLAIN.TXT", kHarmless));
  MakeLzh("meta.lzh", lzh);
  Exercise("meta.lzh");
}

TEST_F(HostileE2eTest, ShellMetacharactersStartNothingZip) {
  std::vector<ZipEntry> zip;
  for (const std::string& name : kShellNames) zip.push_back({name, kHarmless});
  zip.push_back({"plain.txt", kHarmless});
  MakeZip("meta.zip", zip);
  Exercise("meta.zip");
}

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

// Sizes past the end, header sizes that loop or lie, truncations, a
// directory where a file is expected.
TEST_F(HostileE2eTest, APackedSizePastTheEnd) {
  MakeLzh("past.lzh", {Stored("GOOD.TXT", kHarmless), Stored("PAST.TXT", kHarmless).packedField(0x7FFFFFF0)});
  Exercise("past.lzh");
}

TEST_F(HostileE2eTest, AnOriginalSizeOfFourGigabytes) {
  MakeLzh("huge.lzh", {Stored("GOOD.TXT", kHarmless), Stored("HUGE.TXT", kHarmless).originalSize(0xFFFFFFF0)});
  Exercise("huge.lzh");
}

TEST_F(HostileE2eTest, AnExtendedHeaderThatLoops) {
  const std::string good = Stored("GOOD.TXT", kHarmless).bytes();
  // A level-2 header whose extended header's size points back at itself.
  {
    std::string loop = Stored("LOOP.TXT", kHarmless, 2).ext(0x40, std::string(1, '\x20')).bytes();
    // The first extended header's next-size field: make it 0001h.
    const std::size_t next = 26 + 1 + std::string("LOOP.TXT").size();
    loop[next] = '\x01';
    loop[next + 1] = '\x00';
    WriteFile(Archive("loop.lzh"), good + loop + std::string(1, '\0'));
    Exercise("loop.lzh");
  }
}

TEST_F(HostileE2eTest, HeaderSizesThatLie) {
  const std::string good = Stored("GOOD.TXT", kHarmless).bytes();
  // A level-2 total header size of zero and of 0FFFFh.
  for (int size : {0, 0xFFFF}) {
    std::string lie = Stored("LIE.TXT", kHarmless, 2).bytes();
    lie[0] = static_cast<char>(size & 0xFF);
    lie[1] = static_cast<char>(size >> 8);
    WriteFile(Archive("lie.lzh"), good + lie + std::string(1, '\0'));
    Exercise("lie.lzh");
  }
}

TEST_F(HostileE2eTest, TruncatedArchives) {
  const std::string good = Stored("GOOD.TXT", kHarmless).bytes();
  // Cut in a header, and in a member's data.
  const std::string whole = good + Stored("CUT.TXT", std::string(300, 'x')).bytes();
  WriteFile(Archive("cuthead.lzh"), whole.substr(0, good.size() + 10));
  Exercise("cuthead.lzh");
  WriteFile(Archive("cutdata.lzh"), whole.substr(0, whole.size() - 100));
  Exercise("cutdata.lzh");
}

// A directory entry and a file of the same name; a directory already in
// the destination where a member would go.
TEST_F(HostileE2eTest, MisplacedEntriesLzh) {
  keepInDestination_ = {"CLASH.TXT"};
  MakeLzh("dirfile.lzh", {LzhMember().method("-lhd-").name("SAME.TXT").data("").crc(0).attribute(0x10),
                          Stored("SAME.TXT", kHarmless), Stored("SAME.TXT\\IN.TXT", kHarmless),
                          Stored("CLASH.TXT", kHarmless)});
  Exercise("dirfile.lzh");
}

TEST_F(HostileE2eTest, MisplacedEntriesZip) {
  keepInDestination_ = {"CLASH.TXT"};
  MakeZip("dirfile.zip", {{"same.txt/", ""}, {"same.txt", kHarmless}, {"clash.txt", kHarmless}});
  Exercise("dirfile.zip");
}

// Names longer than any path: one long component, and many levels.
TEST_F(HostileE2eTest, NamesLongerThanAnyPathLzh) {
  std::string deep;
  for (int i = 0; i < 120; ++i) deep += "D\\";
  MakeLzh("long.lzh", {Stored(std::string(230, 'N'), kHarmless), Stored(deep + "DEEP.TXT", kHarmless, 2),
                       Stored("PLAIN.TXT", kHarmless)});
  Exercise("long.lzh");
}

TEST_F(HostileE2eTest, NamesLongerThanAnyPathZip) {
  std::string zdeep;
  for (int i = 0; i < 600; ++i) zdeep += "d/";
  MakeZip("long.zip", {{std::string(1000, 'n'), kHarmless}, {zdeep + "deep.txt", kHarmless}, {"plain.txt", kHarmless}});
  Exercise("long.zip");
}

// A ZIP whose local header claims more data than the file holds.
TEST_F(HostileE2eTest, AZipMemberPastTheEnd) {
  {
    std::string zip = test::ZipMember().name("good.txt").data(kHarmless).bytes();
    std::string past = test::ZipMember().name("past.txt").data(kHarmless).bytes();
    past[18] = '\xF0';  // packed size 7FFFFFF0h
    past[19] = '\xFF';
    past[20] = '\xFF';
    past[21] = '\x7F';
    WriteFile(Archive("past.zip"), zip + past);
    Exercise("past.zip");
  }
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

// The corpus's archives that once broke a reader, in shards (each archive
// takes a while through every command).
constexpr int kCorpusShards = 6;
class CorpusE2eTest : public HostileE2eTest, public ::testing::WithParamInterface<int> {};

TEST_P(CorpusE2eTest, RegressionArchives) {
  const fs::path folder = fs::path(ZEPRA_CORPUS_DIR) / "lzh" / "regression";
  if (!fs::is_directory(folder)) GTEST_SKIP() << folder << " is absent: the corpus is not beside the project";
  std::vector<fs::path> archives;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".lzh") archives.push_back(entry.path());
  }
  std::sort(archives.begin(), archives.end());
  ASSERT_FALSE(archives.empty());
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < archives.size(); i += kCorpusShards) {
    const fs::path& archive = archives[i];
    fs::copy_file(archive, Archive(archive.filename().string()), fs::copy_options::overwrite_existing);
    Exercise(archive.filename().string());
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, CorpusE2eTest, ::testing::Range(0, kCorpusShards));

}  // namespace
}  // namespace zepra::e2e

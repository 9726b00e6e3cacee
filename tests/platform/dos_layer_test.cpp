// The DOS layer over a private host directory mapped as drive D:.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/critical_error.h"
#include "platform/dos_console.h"
#include "platform/dos_dir.h"
#include "platform/dos_drives.h"
#include "platform/dos_env.h"
#include "platform/dos_exec.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "platform/dos_path.h"
#include "platform/dos_probe.h"
#include "platform/dos_tree_walk.h"
#include "platform/signals.h"
#include "platform/test_host_dir.h"
#include "text/sjis.h"

namespace zepra::dos {
namespace {

using test::HostDir;
using test::HostExists;

// 日本語.TXT in UTF-8 and in code page 932.
const std::string kJapaneseUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.TXT";
const std::string kJapaneseSjis = "\x93\xFA\x96\x7B\x8C\xEA.TXT";
// 表 (95h 5Ch: the trail byte is a backslash).
const std::string kHyouUtf8 = "\xE8\xA1\xA8";
// Code that splits paths byte by byte would cut this name after 95h.
const std::string kHyouSjis = "\x95\x5C";

// Gives each test a private host directory as drive D:, with the process working directory inside
// it. The drive map and the working directory belong to the whole process, so SetUp sets both
// again whatever an earlier test left.
class DosLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // C: covers the whole host tree, so the private directory lies on both drives; the tests count
    // on D: winning because its root is longer.
    ASSERT_TRUE(SetDriveMap("C=/;D=" + dir.path()));
  }
  // Runs before the member dir is destroyed, so the process no longer stands in the directory by
  // then.
  void TearDown() override { [[maybe_unused]] int r = ::chdir("/"); }
  HostDir dir;
};

// Sets the access and modification times back by 3600 seconds, so that a directory looks long
// unchanged. Gives false when the times cannot be set.
bool StampAnHourAgo(const std::string& host) {
  const struct timespec hourAgo = {::time(nullptr) - 3600, 0};
  const struct timespec times[2] = {hourAgo, hourAgo};
  return ::utimensat(AT_FDCWD, host.c_str(), times, 0) == 0;
}

// The two functions are inverse for names code page 932 can hold, and neither changes case. A name
// that cannot be converted passes through byte for byte, so it can still be turned back into the
// same host name.
TEST(NameRule, BothWays) {
  EXPECT_EQ(DosNameOf(kJapaneseUtf8), kJapaneseSjis);
  EXPECT_EQ(HostNameFor(kJapaneseSjis), kJapaneseUtf8);
  EXPECT_EQ(DosNameOf("plain.txt"), "plain.txt");
  EXPECT_EQ(HostNameFor("PLAIN.TXT"), "PLAIN.TXT");
  // Not UTF-8, or not in code page 932: the bytes as they are.
  EXPECT_EQ(DosNameOf("\xFF\xFE.bin"), "\xFF\xFE.bin");
  EXPECT_EQ(DosNameOf("\xF0\x9F\x98\x80.txt"), "\xF0\x9F\x98\x80.txt");
  EXPECT_EQ(HostNameFor("\x80\xA0.BIN"), "\x80\xA0.BIN");
  EXPECT_EQ(HostNameFor(kHyouSjis), kHyouUtf8);
}

// Unlike DosNameOf, this conversion never keeps foreign bytes. The placeholder is the pair 81h
// A6h, one for each character without a code and one for each byte that does not decode: the
// four-byte emoji gives one, while the two bytes of the overlong slash give two.
TEST(NameRule, UnicodeNamesInCodePage932WithPlaceholders) {
  struct Case {
    std::string_view utf8, cp932;
  } cases[] = {
      {"PLAIN.TXT", "PLAIN.TXT"},
      {kJapaneseUtf8, kJapaneseSjis},
      {kHyouUtf8, kHyouSjis},
      {"caf\xC3\xA9.txt", "caf\x81\xA6.txt"},                 // e acute: not in CP932
      {"\xF0\x9F\x98\x80.txt", "\x81\xA6.txt"},                 // emoji: one placeholder
      {"\xFF" "A", "\x81\xA6" "A"},                               // invalid byte
      {"\xC0\xAF" "A", "\x81\xA6\x81\xA6" "A"},                 // overlong "/" is never "/"
      {"\xE3\x81", "\x81\xA6\x81\xA6"},                         // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(Cp932FromUnicodeName(c.utf8), c.cp932) << c.utf8;
}

// Host lookups ignore case but answer with the spelling on disk. Parts of a path that do not exist
// are converted from the DOS name, so the result can be used to create them.
TEST_F(DosLayer, LooksUpWithoutRegardToCaseAndMakesNewNamesByTheRule) {
  test::HostDir& d = dir;
  std::string file = d.File("Docs/ReadMe.txt", "hello");
  EXPECT_EQ(HostPath("D:\\DOCS\\README.TXT"), file);
  EXPECT_EQ(HostPath("d:/docs/readme.TXT"), file);
  File f = File::Open("D:\\DOCS\\README.TXT");
  ASSERT_TRUE(f.IsOpen());
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, sizeof buf), 5);
  // A missing name is made from the DOS name; ".." never leaves the drive.
  EXPECT_EQ(HostPath("D:\\DOCS\\" + kJapaneseSjis), d / ("Docs/" + kJapaneseUtf8));
  // Each ".." at the root stays at the root, so two of them still lead to D:\DOCS.
  EXPECT_EQ(HostPath("D:\\..\\..\\DOCS"), d / "Docs");
  // A letter that is not in the drive map gives an empty path rather than a guess.
  EXPECT_EQ(HostPath("Q:\\X"), "");
  EXPECT_FALSE(File::Open("D:\\DOCS\\NONE.TXT").IsOpen());
  // The code belongs to the failed Open just before it, so the order of these two lines matters.
  EXPECT_EQ(File::LastError(), kErrFileNotFound);
  EXPECT_FALSE(File::Open("D:\\DOCS").IsOpen());  // a directory is no file
}

TEST_F(DosLayer, TrailByte5CIsNoSeparator) {
  std::string host = dir.File(kHyouUtf8 + "/" + kHyouUtf8 + "x.txt", "5c");
  // The middle of this path reads 95h 5Ch 5Ch 95h 5Ch. The first 5Ch is a trail byte, the second
  // the separator, the third a trail byte again, so the parser has to step over pairs from the
  // left.
  std::string dos = "D:\\" + kHyouSjis + "\\" + kHyouSjis + "X.TXT";
  EXPECT_EQ(HostPath(dos), host);
  EXPECT_EQ(DosPathOf(host), "D:\\" + kHyouSjis + "\\" + kHyouSjis + "x.txt");
  // The DOS path has to lead back to the same entry, which fails if either direction takes a trail
  // byte for a separator.
  EXPECT_EQ(HostPath(DosPathOf(host)), host);
}

TEST_F(DosLayer, DosPathOfTakesTheLongestDriveRoot) {
  // The path lies under both "/" and the private directory; the longer root gives D:. The entry
  // need not exist.
  EXPECT_EQ(DosPathOf(dir / "a/b"), "D:\\a\\b");
  EXPECT_EQ(DosPathOf(dir.path()), "D:\\");
  EXPECT_EQ(DosPathOf("/etc/passwd"), "C:\\etc\\passwd");
  EXPECT_EQ(DosPathOf("x/../y"), "D:\\y");  // relative to the working directory
  ASSERT_TRUE(SetDriveMap("D=" + dir.path()));
  // With C: gone no drive holds the path, and the empty string says so.
  EXPECT_EQ(DosPathOf("/etc/passwd"), "");
}

TEST_F(DosLayer, EveryDriveKeepsItsOwnCurrentDirectory) {
  dir.File("Work/Sub/f.txt");
  EXPECT_EQ(GetCurrentDrive(), 'D');
  EXPECT_EQ(GetCurrentDirectory('D'), "");
  ASSERT_TRUE(SelectDrive('c'));
  // C: is the current drive here, so this changes the directory D: remembers and nothing else;
  // GetCurrentDrive below still says C.
  EXPECT_EQ(SetCurrentDirectory("D:\\WORK"), 0);
  EXPECT_EQ(GetCurrentDirectory('D'), "Work");  // the names as they are on disk
  EXPECT_EQ(GetCurrentDrive(), 'C');
  EXPECT_EQ(SetCurrentDirectory("D:SUB"), 0);  // relative to D:'s own directory
  EXPECT_EQ(GetCurrentDirectory('D'), "Work\\Sub");
  EXPECT_EQ(HostPath("D:F.TXT"), dir / "Work/Sub/f.txt");
  // Selecting the drive also moves the host working directory to the one remembered for D:, as
  // getcwd shows.
  ASSERT_TRUE(SelectDrive('D'));
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), dir / "Work/Sub");
  EXPECT_EQ(SetCurrentDirectory("D:\\NONE"), kErrPathNotFound);
  EXPECT_EQ(SetCurrentDirectory("Q:\\"), kErrInvalidDrive);
  EXPECT_FALSE(SelectDrive('Q'));
  // nullopt means there is no such drive; an empty string, as at the start of this test, means the
  // root.
  EXPECT_EQ(GetCurrentDirectory('Q'), std::nullopt);
}

// Collects name and attribute byte of each match until a call gives a non-zero code. An error
// therefore looks like the end of the list, and tests that care about the code call FindFirst
// themselves.
std::vector<std::pair<std::string, int>> FindAll(const std::string& pattern, std::uint8_t mask) {
  std::vector<std::pair<std::string, int>> out;
  FindData data;
  for (int r = FindFirst(pattern, mask, data); r == 0; r = FindNext(data))
    out.emplace_back(data.entry.name, data.entry.attributes);
  return out;
}

// Checks the DOS attribute byte made from host properties: 20h for a file, 10h for a directory,
// plus 02h for a leading dot and 01h without write permission. So ".hidden" is 22h and "ro.dat"
// 21h.
TEST_F(DosLayer, FindFirstNextOrderAndAttributes) {
  dir.File("b.txt", "12345");
  dir.File("A.TXT");
  dir.File(".hidden");
  dir.File(kJapaneseUtf8);
  std::string ro = dir.File("ro.dat");
  ::chmod(ro.c_str(), 0444);
  dir.Dir("sub");
  dir.File("sub/x.c");
  ::symlink((dir / "sub").c_str(), (dir / "link").c_str());

  using V = std::vector<std::pair<std::string, int>>;
  // The mask 37h is 20h, 10h, 04h, 02h and 01h together, so hidden, system and directory entries
  // are let in. The names come in byte order of their DOS form: the dot first, then the capital,
  // the small letters and the lead byte 93h. The link to a directory counts as a directory.
  EXPECT_EQ(FindAll("D:\\*.*", 0x37), (V{{".hidden", 0x22}, {"A.TXT", 0x20}, {"b.txt", 0x20}, {"link", 0x10},
                                         {"ro.dat", 0x21}, {"sub", 0x10}, {kJapaneseSjis, 0x20}}));
  // Plain files only without the bits in the mask.
  EXPECT_EQ(FindAll("D:\\*.*", 0), (V{{"A.TXT", 0x20}, {"b.txt", 0x20}, {"ro.dat", 0x21}, {kJapaneseSjis, 0x20}}));
  EXPECT_EQ(FindAll("D:\\*.txt", 0), (V{{"A.TXT", 0x20}, {"b.txt", 0x20}, {kJapaneseSjis, 0x20}}));
  // "." and ".." first below a drive's root.
  EXPECT_EQ(FindAll("D:\\SUB\\*.*", 0x10), (V{{".", 0x10}, {"..", 0x10}, {"x.c", 0x20}}));
  EXPECT_EQ(FindAll("D:\\SUB\\X.*", 0), (V{{"x.c", 0x20}}));
  // Without a wildcard the directory itself is the match, not its contents.
  EXPECT_EQ(FindAll("D:\\SUB", 0x10), (V{{"sub", 0x10}}));

  FindData data;
  ASSERT_EQ(FindFirst("D:\\b.*", 0, data), 0);
  EXPECT_EQ(data.entry.size, 5);
  EXPECT_FALSE(data.entry.isLink);
  // Running out after a match has a code of its own, distinct from the two failures of FindFirst
  // below.
  EXPECT_EQ(FindNext(data), kErrNoMoreFiles);
  ASSERT_EQ(FindFirst("D:\\LINK", 0x10, data), 0);
  // The attribute byte of a link to a directory is plain 10h, so this flag is what tells it from a
  // real one.
  EXPECT_TRUE(data.entry.isLink);
  // A missing directory is a path error; an existing directory without a match, as on the next
  // line, is a file error.
  EXPECT_EQ(FindFirst("D:\\NONE\\*.*", 0x37, data), kErrPathNotFound);
  EXPECT_EQ(FindFirst("D:\\*.ZZZ", 0x37, data), kErrFileNotFound);
}

// Among names equal but for case, the first in byte order keeps its name and the others get "~"
// and four hex digits before the extension. Capitals sort before small letters, so "FOO" stays and
// "Foo" is mangled.
TEST(NameRule, CaseTwinsGetDistinctStableNames) {
  struct Case {
    std::vector<std::string> host;
    std::vector<std::string> dos;  // "~" marks a mangled name: the base before, the extension after
  } cases[] = {
      {{"Foo", "FOO"}, {"Foo~", "FOO"}},
      {{"a.lzh", "A.LZH", "b.lzh"}, {"a~.lzh", "A.LZH", "b.lzh"}},
      {{".bashrc", ".BASHRC"}, {".bashrc~", ".BASHRC"}},
      {{"readme", "README", "ReadMe"}, {"readme~", "README", "ReadMe~"}},
      {{"archive.tar.gz", "ARCHIVE.TAR.GZ"}, {"archive.tar~.gz", "ARCHIVE.TAR.GZ"}},
      // Not UTF-8, yet the same code page 932 bytes as a UTF-8 name.
      {{kJapaneseUtf8, kJapaneseSjis}, {"\x93\xFA\x96\x7B\x8C\xEA~.TXT", kJapaneseSjis}},
      {{"plain", "other"}, {"plain", "other"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> dos = AssignDosNames(c.host);
    ASSERT_EQ(dos.size(), c.host.size());
    for (std::size_t i = 0; i < dos.size(); ++i) {
      const std::string& want = c.dos[i];
      std::size_t mark = want.find('~');
      if (mark == std::string::npos) {
        EXPECT_EQ(dos[i], want) << c.host[i];
        continue;
      }
      // base + "~" + four hex digits + extension
      const std::string ext = want.substr(mark + 1);
      // The expected text has the "~" but not the digits, so the real name is four bytes longer:
      // "a~.lzh" has 6 bytes and the answer 10.
      ASSERT_EQ(dos[i].size(), want.size() + 4) << dos[i];
      EXPECT_EQ(dos[i].substr(0, mark + 1), want.substr(0, mark + 1));
      EXPECT_EQ(dos[i].substr(dos[i].size() - ext.size()), ext);
      EXPECT_TRUE(std::all_of(dos[i].begin() + static_cast<std::ptrdiff_t>(mark) + 1,
                              dos[i].begin() + static_cast<std::ptrdiff_t>(mark) + 5, ::isxdigit))
          << dos[i];
    }
    // No two entries share a DOS name without regard to case, and the
    // names do not depend on the order the directory was read in.
    for (std::size_t i = 0; i < dos.size(); ++i)
      for (std::size_t j = i + 1; j < dos.size(); ++j) EXPECT_FALSE(EqualNoCaseSjis(dos[i], dos[j]));
    // The answers are positional, so those for the reversed input are turned round again before
    // the comparison.
    std::vector<std::string> reversed(c.host.rbegin(), c.host.rend());
    std::vector<std::string> again = AssignDosNames(reversed);
    std::reverse(again.begin(), again.end());
    EXPECT_EQ(again, dos);
  }
  // More case variants of one name than four hex digits can count: every
  // one still gets a name of its own.
  std::vector<std::string> many;
  // Each of 17 bits makes one letter a capital. 70000 is below 131072 (2 to the 17th), so the
  // names all differ, and above 65536, so four digits cannot number them.
  for (unsigned bits = 0; bits < 70000; ++bits) {
    std::string name = "abcdefghijklmnopq";
    for (std::size_t k = 0; k < name.size(); ++k)
      if (bits >> k & 1) name[k] = static_cast<char>(name[k] - 32);
    many.push_back(std::move(name));
  }
  std::vector<std::string> manyDos = AssignDosNames(many);
  std::set<std::string> keys;
  // StrUpperSjis changes its argument, hence the loop variable by value. Upper-casing makes names
  // that differ in case alone fall together in the set, so equal sizes prove they are distinct for
  // DOS.
  for (std::string d : manyDos) keys.insert(StrUpperSjis(d));
  EXPECT_EQ(keys.size(), many.size());
  // A mangled name some entry already has is passed over for another.
  const std::string taken = AssignDosNames({"Foo", "FOO"})[0];
  std::string takenUpper = taken;
  StrUpperSjis(takenUpper);
  std::vector<std::string> dos = AssignDosNames({"Foo", "FOO", takenUpper});
  EXPECT_EQ(dos[2], takenUpper);
  EXPECT_NE(dos[0], taken);
  EXPECT_FALSE(EqualNoCaseSjis(dos[0], takenUpper));
}

// The index an extraction looks names up in answers as EntryNamedBy does,
// also for entries added to it.
TEST(NameRule, TheEntryIndexFindsWhatEntryNamedByFinds) {
  // Includes a case pair and an entry that merely looks mangled, "x~1234.doc", which must be found
  // under its own name.
  std::vector<std::string> host{"Foo", "FOO", "foo.txt", "B.TXT", "\xe6\x97\xa5\xe6\x9c\xac.txt", "x~1234.doc",
                                "plain"};
  EntryIndex index(host);
  std::vector<std::string> asked{"FOO", "foo", "FOO.TXT", "b.txt", "\x93\xfa\x96\x7b.TXT", "X~1234.DOC",
                                 "PLAIN", "NEW.TXT", "nothing"};
  // Also asks for the assigned names, so the mangled form of "Foo" is looked up without writing
  // its digits here.
  for (const std::string& d : AssignDosNames(host)) asked.push_back(d);
  auto same = [&] {
    // EntryNamedBy is the reference: Find must give the same result, for missing names too. Asking
    // again after the additions shows that Add keeps the index in step.
    for (const std::string& a : asked) EXPECT_EQ(index.Find(a), EntryNamedBy(index.names(), a)) << a;
  };
  same();
  index.Add("new.txt");
  // Joins "foo.txt" as a case twin after the index was built. Being first in byte order it takes
  // over the plain name, so the answer for an existing entry changes too.
  index.Add("FOO.TXT");  // a twin after the first in byte order
  index.Add("Eoo");
  same();
  EXPECT_EQ(index.names()[index.Find("NEW.TXT")], "new.txt");
}

// Checks that lookup, opening, listing, current directory and tree walk agree on which host entry
// a DOS name means when names differ by case alone. If one of them assigned names differently, an
// operation could reach the wrong twin.
TEST_F(DosLayer, ADosNameNeverStandsForTwoHostEntries) {
  const std::string upper = dir.File("FOO/a.zip", "upper"), lower = dir.File("Foo/a.zip", "lower");
  const std::string docs = dir.File("docs/x.lzh", "docs");
  dir.Dir("DOCS");
  const std::string twinA = dir.File("pair/a.lzh", "a"), twinB = dir.File("pair/A.LZH", "B");
  // Every host path comes back as the very entry it names.
  for (const std::string& host : {upper, lower, docs, twinA, twinB}) {
    const std::string dosPath = DosPathOf(host);
    EXPECT_EQ(HostPath(dosPath), host) << dosPath;
    std::string shouted = dosPath;
    // shouted is upper-cased in place here, and the Open below relies on it.
    EXPECT_EQ(HostPath(StrUpperSjis(shouted)), host) << shouted;  // the program upper-cases paths
    File f = File::Open(shouted);
    ASSERT_TRUE(f.IsOpen()) << shouted;
    char buf[8] = {};
    const std::int64_t n = f.Read(buf, sizeof buf);
    std::ifstream in(host, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The twins hold different contents, so opening the wrong one shows here. The longest content
    // is 5 bytes and fits the buffer.
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), bytes) << shouted;
  }
  // The plain name is the first twin's in byte order; the other's is mangled.
  EXPECT_EQ(DosPathOf(upper), "D:\\FOO\\a.zip");
  const std::string mangled = DosPathOf(lower);
  EXPECT_EQ(mangled.substr(0, 7), "D:\\Foo~");
  EXPECT_EQ(HostPath("D:\\foo\\A.ZIP"), upper);
  // After "D:\" come 3 letters, "~" and 4 digits: 8 characters from position 3. The
  // directory-level function must give the same name as the path conversion.
  EXPECT_EQ(DosNameIn(dir.path(), "Foo"), mangled.substr(3, 8));
  // Find first lists both, each under its own name, sorted.
  auto all = FindAll("D:\\*.*", 0x10);
  std::vector<std::string> names;
  for (auto& [name, attr] : all) names.push_back(name);
  EXPECT_EQ(std::count(names.begin(), names.end(), "FOO"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), mangled.substr(3, 8)), 1);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // The current directory keeps the twin it was set to.
  ASSERT_EQ(SetCurrentDirectory(mangled.substr(0, 11)), 0);
  EXPECT_EQ(GetCurrentDirectory('D'), mangled.substr(3, 8));
  // The drive-relative lookup starts from the mangled directory, so it has to find the file of
  // "Foo", not that of "FOO".
  EXPECT_EQ(HostPath("D:A.ZIP"), lower);
  // The tree walk names its subdirectories the same way.
  DirectoryHandle root = DirectoryHandle::Open("D:\\");
  ASSERT_TRUE(root.IsOpen());
  std::vector<SubdirEntry> subdirs;
  ASSERT_TRUE(root.ReadSubdirectories(0x10, subdirs, [] { return true; }));
  for (const SubdirEntry& e : subdirs) EXPECT_EQ(HostPath("D:\\" + e.name), dir / e.hostName) << e.name;
  // FOO, Foo, docs, DOCS and pair.
  EXPECT_EQ(subdirs.size(), 5u);
  // A name no entry has still makes a new one by the name rule.
  EXPECT_EQ(HostPath("D:\\FOO~ZZZZ\\NEW"), dir / "FOO~ZZZZ/NEW");
  // A typed host path names its own entries; one without twins stays as typed.
  ASSERT_TRUE(SetDriveMap("C=/"));
  // Goes through the DOS path and back: "Foo" alone would lead to its twin "FOO", so ExactDosPath
  // has to put the mangled name in.
  EXPECT_EQ(HostPath(ExactDosPath(dir / "Foo/")), dir / "Foo");
  EXPECT_EQ(HostPath(ExactDosPath(dir / "Foo/new")), dir / "Foo/new");
  // "FOO" holds the plain name already, so the text needs no change.
  EXPECT_EQ(ExactDosPath(dir / "FOO/"), dir / "FOO/");
  EXPECT_EQ(ExactDosPath(dir / "pair"), dir / "pair");
  EXPECT_EQ(ExactDosPath("D:\\FOO"), "D:\\FOO");
}

// Looks at the real root of the host through C:, so it needs a mounted /proc. The mask 16h admits
// directories, system and hidden entries.
TEST_F(DosLayer, PseudoFileSystemsAreSystem) {
  auto all = FindAll("C:\\*.*", 0x16);
  bool sawProc = false;
  for (auto& [name, attr] : all) {
    if (name == "proc") {
      sawProc = true;
      // 10h for a directory plus 04h for system.
      EXPECT_EQ(attr, 0x14);
    }
  }
  EXPECT_TRUE(sawProc);
  EXPECT_EQ(GetFileAttributes("C:\\DEV\\NULL"), std::optional<std::uint8_t>(0x04));
}

// Matching ignores case and works on characters, not bytes. "*.*" takes names without a dot, "*"
// runs across dots, and "?" needs a character, so "README.TX" fails "*.TX?". In the last row the
// trail bytes 5Ch and 7Ch differ by 20h, like the two cases of a letter, but must not be folded
// together.
TEST(DosPattern, Matching) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"README.TXT", "*.*", true},      {"README", "*.*", true},        {"readme.txt", "README.TXT", true},
      {"README", "README.*", true},     {"README.TXT", "*.TX?", true},  {"README.TX", "*.TX?", false},
      {"A.C", "?.C", true},             {"AB.C", "?.C", false},         {"file.tar.gz", "*.GZ", true},
      {"\x95\x5C" "A", "?A", true},     {"\x95\x5C", "\x95\x7C", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesDosPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST_F(DosLayer, FileEntryServices) {
  std::string target = dir.File("keep/target.txt", "t");
  ::symlink(target.c_str(), (dir / "tolink").c_str());
  EXPECT_EQ(DeleteFile("D:\\TOLINK"), 0);  // the link only
  EXPECT_TRUE(HostExists(target));

  EXPECT_EQ(MakeDirectory("D:\\NEW"), 0);
  // The name differs in case alone, so it counts as the existing directory; a case-sensitive check
  // would make a second one on the host.
  EXPECT_EQ(MakeDirectory("D:\\new"), kErrAccessDenied);
  EXPECT_EQ(DeleteFile("D:\\NEW"), kErrAccessDenied);
  dir.File("NEW/f");
  // The directory still holds a file. The test fixes no code, just that the call fails; it
  // succeeds below once the file is deleted.
  EXPECT_NE(RemoveDirectory("D:\\NEW"), 0);
  EXPECT_EQ(DeleteFile("D:\\NEW\\F"), 0);
  EXPECT_EQ(RemoveDirectory("D:\\NEW"), 0);
  // The directory itself is gone by now, so the error is about the path and not the file.
  EXPECT_EQ(DeleteFile("D:\\NEW\\F"), kErrPathNotFound);

  dir.File("a.txt", "a");
  dir.File("b.txt", "b");
  EXPECT_EQ(RenameFile("D:\\A.TXT", "D:\\B.TXT"), kErrAccessDenied);  // never over another file
  // A rename may move between directories of one drive, and the new entry takes the spelling
  // given.
  EXPECT_EQ(RenameFile("D:\\A.TXT", "D:\\KEEP\\MOVED.TXT"), 0);
  EXPECT_TRUE(HostExists(dir / "keep/MOVED.TXT"));
  // A lookup without case finds the source itself as the target, so the rule against overwriting
  // must let the same entry through.
  EXPECT_EQ(RenameFile("D:\\KEEP\\MOVED.TXT", "D:\\KEEP\\moved.txt"), 0);  // a change of case
  EXPECT_TRUE(HostExists(dir / "keep/moved.txt"));
  // The drive letters decide: D: lies inside C: on the host, yet the rename is refused.
  EXPECT_EQ(RenameFile("D:\\B.TXT", "C:\\B.TXT"), kErrNotSameDevice);

  std::string ro = dir.File("ro.txt");
  ::chmod(ro.c_str(), 0444);
  EXPECT_EQ(GetFileAttributes("D:\\RO.TXT"), std::optional<std::uint8_t>(0x21));
  // Clears the read-only bit alone: 21h becomes 20h.
  EXPECT_EQ(MakeWritable("D:\\RO.TXT"), 0);
  EXPECT_EQ(GetFileAttributes("D:\\RO.TXT"), std::optional<std::uint8_t>(0x20));
  EXPECT_EQ(SetFileAttributes("D:\\RO.TXT", 0x21), 0);
  EXPECT_EQ(GetFileAttributes("D:\\RO.TXT"), std::optional<std::uint8_t>(0x21));
  EXPECT_TRUE(FileExists("D:\\ro.txt"));
  EXPECT_FALSE(FileExists("D:\\KEEP"));
  EXPECT_TRUE(DirectoryExists("D:\\KEEP"));
}

TEST_F(DosLayer, StampsAndTheFullResolutionChangeCheck) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  // 2024-03-05 13:45:58 UTC
  const std::int64_t t = 1709646358;
  DosStamp s = DosStampOf(t);
  // A DOS time holds the hour from bit 11, the minute from bit 5 and the seconds halved, so 58 is
  // stored as 29. The zone was set to UTC above so that the hour is 13 on any machine.
  EXPECT_EQ(s.time, (13 << 11) | (45 << 5) | 29);
  // The year counts from 1980 in the bits from 9 up: 2024 gives 44.
  EXPECT_EQ(s.date, (44 << 9) | (3 << 5) | 5);
  // Zero is 1970, which the year field cannot hold, so it is raised to 1 January 1980.
  EXPECT_EQ(DosStampOf(0).date, (0 << 9) | (1 << 5) | 1);  // before 1980: the first DOS day

  std::string f = dir.File("s.bin", "abc");
  timespec times[2] = {{t, 100}, {t, 100}};
  ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  auto before = GetChangeStamp("D:\\S.BIN");
  auto stampBefore = GetFileStamp("D:\\S.BIN");
  times[0].tv_nsec = times[1].tv_nsec = 900;  // same 2-second step, same size
  ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  ASSERT_TRUE(before);
  EXPECT_EQ(GetFileStamp("D:\\S.BIN"), stampBefore);
  // Just the nanoseconds moved, from 100 to 900. The DOS stamp stays equal because of its
  // two-second steps, while the change stamp has to differ.
  EXPECT_NE(GetChangeStamp("D:\\S.BIN"), before);
  EXPECT_EQ(GetChangeStamp("D:\\NONE"), std::nullopt);
}

TEST(Probes, AreDosSixWithTheShiftJisTable) {
  EXPECT_EQ(GetDosVersion().major, 6);
  EXPECT_TRUE(IsShiftJisLeadTable(GetDbcsLeadTable()));
  // One range from 81h to FEh also covers A0h to DFh, where Shift-JIS has single-byte kana, so the
  // check must refuse it.
  OverrideDbcsLeadTable({{0x81, 0xFE}});
  EXPECT_FALSE(IsShiftJisLeadTable(GetDbcsLeadTable()));
  OverrideDosVersion({3, 30});
  EXPECT_EQ(GetDosVersion().major, 3);
  // The overrides last until they are cleared, so leaving them would change the answers for later
  // tests.
  ClearProbeOverrides();
  EXPECT_EQ(GetDosVersion().major, 6);
}

// The DOS environment of a program run, in a child process so that the
// host environment and the work drive stay the test's own.
TEST(Environment, ProgramModeBuildsTmpPathAndComspec) {
  HostDir tmp;
  HostDir d;
  d.Dir("bin");
  d.File("bin/lfd.exe");
  d.File("LHE.COM");
  // Each check leaves with its own exit code, so the code in a failure message names the check
  // that failed. In the PATH entries "relative" gains D: because the working directory lies there.
  // SearchPath answers with the name as asked: "LFD.EXE" for the host file "lfd.exe".
  EXPECT_EXIT(
      {
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
        ::setenv("ZEPRA_DRIVES", ("C=/;D=" + d.path()).c_str(), 1);
        ::unsetenv("ZEPRA_TMP");
        ::unsetenv("COMSPEC");
        ::setenv("PATH", ("relative:" + d.path() + "/bin:/usr/bin").c_str(), 1);
        if (::chdir(d.path().c_str()) != 0) std::_Exit(10);
        if (!InitDosLayer(DosLayerMode::Program)) std::_Exit(11);
        char t = WorkDriveLetter();
        if (t != 'T') std::_Exit(12);
        std::string workHost = *DriveRoot('T');
        if (workHost.rfind(tmp.path() + "/zepra.", 0) != 0) std::_Exit(13);
        struct stat st {};
        if (::stat(workHost.c_str(), &st) != 0 || (st.st_mode & 0777) != 0700) std::_Exit(14);
        if (GetDosEnv("TMP") != "T:\\") std::_Exit(15);
        if (GetDosEnv("PATH") != "D:\\relative;D:\\bin;C:\\usr\\bin") std::_Exit(16);
        if (GetDosEnv("COMSPEC") != ExecutableDirectory() + "/zepracmd") std::_Exit(17);
        // Tool detection: the current directory first, then PATH.
        if (SearchPath("LFD.EXE") != "D:\\bin\\LFD.EXE") std::_Exit(18);
        if (SearchPath("lhe.com") != "D:\\lhe.com") std::_Exit(19);
        if (!SearchPath("PKUNPAK.EXE").empty()) std::_Exit(20);
        // Several names in one look, each answered as alone.
        if (SearchPath(std::vector<std::string_view>{"PKUNPAK.EXE", "lhe.com", "LFD.EXE", ""}) !=
            std::vector<std::string>{"", "D:\\lhe.com", "D:\\bin\\LFD.EXE", ""})
          std::_Exit(26);
        // A tool placed later is found, also in a directory whose names were
        // read while it was long unchanged.
        {
          const std::string bin = d.path() + "/bin";
          if (!StampAnHourAgo(bin)) std::_Exit(23);
          if (!SearchPath("PKUNPAK.EXE").empty()) std::_Exit(24);
          std::ofstream(bin + "/PKUNPAK.EXE") << "x";
          if (SearchPath("PKUNPAK.EXE") != "D:\\bin\\PKUNPAK.EXE") std::_Exit(25);
          ::unlink((bin + "/PKUNPAK.EXE").c_str());
        }
        // Entries on no drive are dropped.
        if (!SetDriveMap("D=" + d.path()) || GetDosEnv("PATH") != "D:\\relative;D:\\bin") std::_Exit(22);
        ShutdownDosLayer();
        if (HostExists(workHost)) std::_Exit(21);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Runs in the parent after the child has ended and shows that the work directory is gone from
  // TMPDIR.
  EXPECT_TRUE(test::HostDirEmpty(tmp.path()));
}

TEST(Environment, ZepraTmpAndATakenT) {
  HostDir tmp;
  HostDir d;
  // With T: mapped by the user the work drive moves to Z:, and a set ZEPRA_TMP goes before the
  // work drive as TMP. The second InitDosLayer, in Tool mode, has no work drive, but the directory
  // of the first must still be removed at exit.
  EXPECT_EXIT(
      {
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
        ::setenv("ZEPRA_DRIVES", ("C=/;T=" + d.path()).c_str(), 1);
        ::setenv("ZEPRA_TMP", "D:\\TEMP", 1);
        ::setenv("COMSPEC", "/bin/true", 1);
        if (!InitDosLayer(DosLayerMode::Program)) std::_Exit(11);
        if (WorkDriveLetter() != 'Z') std::_Exit(12);  // T is the user's
        if (GetDosEnv("TMP") != "D:\\TEMP") std::_Exit(13);
        if (GetDosEnv("COMSPEC") != "/bin/true") std::_Exit(14);
        ::setenv("ZEPRA_TMP", "", 1);
        if (!InitDosLayer(DosLayerMode::Tool)) std::_Exit(15);
        if (GetDosEnv("TMP") != std::nullopt || WorkDriveLetter() != 0) std::_Exit(16);
        std::exit(0);  // exit() removes the work directory made first
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(test::HostDirEmpty(tmp.path()));
}

TEST(Environment, ChildSeesTheParentsDrives) {
  HostDir tmp;
  HostDir d;
  d.Dir("Work/Deep");
  // The forked process stands for a child program: it gets the parent's state through
  // ChildEnvironment alone. Its exit code passes through waitpid and exit to the expectation, with
  // 99 for a death by signal.
  EXPECT_EXIT(
      {
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
        ::setenv("ZEPRA_DRIVES", ("C=/;D=" + d.path()).c_str(), 1);
        if (!InitDosLayer(DosLayerMode::Program)) std::_Exit(11);
        if (SetCurrentDirectory("D:\\WORK\\DEEP") != 0 || !SelectDrive('D')) std::_Exit(12);
        if (SetCurrentDirectory("C:\\ETC") != 0) std::_Exit(13);
        std::string parentMap = DriveMapText();
        std::string workHost = *DriveRoot('T');
        std::vector<std::string> childEnv = ChildEnvironment();
        pid_t pid = ::fork();
        if (pid == 0) {
          // What zepracmd does with it.
          for (const auto& e : childEnv) ::putenv(::strdup(e.c_str()));
          ::unsetenv("ZEPRA_DRIVES");
          // ZEPRA_DRIVES is unset just above, so the map must come from the variables the parent
          // handed over.
          if (!InitDosLayer(DosLayerMode::Child)) std::_Exit(14);
          if (DriveMapText() != parentMap || WorkDriveLetter() != 'T') std::_Exit(15);
          // The current drive and each drive's own directory cross over too: D: was set and
          // selected, and C: set while not selected.
          if (GetCurrentDrive() != 'D' || GetCurrentDirectory('D') != "Work\\Deep") std::_Exit(16);
          if (GetCurrentDirectory('C') != "etc" || GetDosEnv("TMP") != "T:\\") std::_Exit(17);
          ShutdownDosLayer();  // the child never removes the parent's work drive
          // _Exit skips the exit handlers, which the fork copied from the parent along with
          // everything else.
          std::_Exit(HostExists(workHost) ? 0 : 18);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 99);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DosLayer, CommandProcessorGetsTheLineAsOneArgument) {
  std::string out = dir / "out";
  // The script records its name and first two arguments, and then the drive variable, in files
  // before it kills itself. "exit 3" would show that the signal had been ignored.
  std::string script = dir.File("comspec.sh",
                                "#!/bin/sh\nprintf '%s|%s|%s' \"$0\" \"$1\" \"$2\" > \"$OUT\"\n"
                                "printf '%s' \"$ZEPRA_CHILD_DRIVE\" > \"$OUT.drive\"\n"
                                "kill -INT $$\nexit 3\n");
  ::chmod(script.c_str(), 0755);
  ::setenv("OUT", out.c_str(), 1);
  SetDosEnv("COMSPEC", script);
  IgnoreBreakSignals(true);
  // Quotes, a command substitution, shell operators and a 5Ch trail byte before ">": if a shell
  // read this line, it would be split or changed.
  const std::string line = "LHA e \"a b\" $(rm -rf x) ;|& " + kHyouSjis + ">nul";
  // SIGINT kills the child: it runs with the default disposition.
  EXPECT_EQ(RunCommandProcessor(line), 128 + SIGINT);
  IgnoreBreakSignals(false);
  std::ifstream in(out, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  // The whole line arrives as the second argument after "/C", byte for byte.
  EXPECT_EQ(got.str(), script + "|/C|" + line);
  std::ifstream drive(out + ".drive");
  std::string letter;
  drive >> letter;
  EXPECT_EQ(letter, "D");
  SetDosEnv("COMSPEC", dir / "missing");
  // A command processor that cannot be started gives -1, apart from exit codes and from 128 plus a
  // signal number.
  EXPECT_EQ(RunCommandProcessor("X"), -1);
}

// Ctrl+C typed while a child runs goes to the whole foreground group: it
// ends the child, not the program, even with the break keys given back.
TEST_F(DosLayer, ABreakKeyForTheChildLeavesTheProgramRunning) {
  // The script sends SIGQUIT to the program and then SIGINT to the whole process group, so the
  // program must be ignoring both while it waits.
  std::string script = dir.File("comspec.sh", "#!/bin/sh\nkill -QUIT $PPID\nkill -INT 0\nexit 3\n");
  ::chmod(script.c_str(), 0755);
  // The separate process group keeps "kill -INT 0" away from the test runner. Code 2 means the
  // child's result was wrong, 3 that the program's own SIGINT handling was not put back.
  EXPECT_EXIT(
      {
        ::setpgid(0, 0);  // a group of its own, as a job of the shell
        SetDosEnv("COMSPEC", script);
        IgnoreBreakSignals(false);
        if (RunCommandProcessor("LHA") != 128 + SIGINT) std::_Exit(2);
        // The program's own dispositions are back afterwards.
        struct sigaction now {};
        ::sigaction(SIGINT, nullptr, &now);
        std::_Exit(now.sa_handler == SIG_DFL ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Signals, TerminationWakesAndRunsTheHandler) {
  // The signal itself just records the request and makes the wake descriptor readable; the handler
  // runs when RunPendingTermination is called. Code 2 means no request was recorded, 3 that poll
  // did not wake, 4 that the handler did not run.
  EXPECT_EXIT(
      {
        InstallTerminationSignals();
        SetTerminationHandler([] { std::_Exit(7); });
        RunPendingTermination();  // nothing requested yet
        ::raise(SIGTERM);
        if (!TerminationRequested()) std::_Exit(2);
        pollfd p = {};
        p.fd = TerminationWakeFd();
        p.events = POLLIN;
        if (::poll(&p, 1, 1000) != 1) std::_Exit(3);
        RunPendingTermination();
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(7), "");
  // The same path for SIGHUP, with another code so that the two cases cannot be confused.
  EXPECT_EXIT(
      {
        InstallTerminationSignals();
        SetTerminationHandler([] { std::_Exit(8); });
        ::raise(SIGHUP);
        RunPendingTermination();
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(8), "");
}

// The scripted handler gives these answers in turn. There is room for three questions before asked
// has to go back to 0.
CriticalAnswer answers[3];
int asked = 0;
CriticalAnswer Scripted(int, char, bool) { return answers[asked++]; }

TEST(CriticalError, HandlerAnswers) {
  EXPECT_EQ(CriticalCodeOf(EROFS), kCritWriteProtect);
  EXPECT_EQ(CriticalCodeOf(ENXIO), kCritNotReady);
  EXPECT_EQ(CriticalCodeOf(EIO), kCritGeneralFailure);
  // An ordinary error such as a missing file maps to -1: it is no critical error.
  EXPECT_EQ(CriticalCodeOf(ENOENT), -1);
  EXPECT_EQ(RaiseCriticalError(kCritNotReady, 'A', false), CriticalAnswer::Fail);  // the default
  answers[0] = CriticalAnswer::Retry;
  SetCriticalErrorHandler(&Scripted);
  EXPECT_EQ(RaiseCriticalError(kCritNotReady, 'A', false), CriticalAnswer::Retry);
  // Abort must end in the termination handler, which leaves with 9; code 1 means
  // RaiseCriticalError returned. The child works on its own copy of the answers and the counter,
  // so the parent's stay as they were.
  EXPECT_EXIT(
      {
        asked = 0;
        answers[0] = CriticalAnswer::Abort;
        SetTerminationHandler([] { std::_Exit(9); });
        RaiseCriticalError(kCritWriteProtect, 'A', true);
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(9), "");
  // The handler is shared by the whole process, so the default is put back for later tests.
  SetCriticalErrorHandler(nullptr);
}

TEST(Console, DisplayStringSpeaksTheTerminalsEncoding) {
  ::setenv("LC_ALL", "C.UTF-8", 1);
  // The conversion follows the process locale, so it must be UTF-8 before the first call.
  std::setlocale(LC_ALL, "C.UTF-8");
  EXPECT_EQ(ToTerminalEncoding(kJapaneseSjis), kJapaneseUtf8);
  EXPECT_EQ(FromTerminalEncoding(kJapaneseUtf8), kJapaneseSjis);
  // 80h stands for no character here and is shown as "?". The literal is split because "B" would
  // otherwise be read as another hex digit.
  EXPECT_EQ(ToTerminalEncoding("A\x80" "B"), "A?B");
  EXPECT_EQ(GetBreakChecking(), 1);
  SetBreakChecking(0);
  EXPECT_EQ(GetBreakChecking(), 0);
  // Puts back the initial value, which other tests may see.
  SetBreakChecking(1);
}

}  // namespace
}  // namespace zepra::dos

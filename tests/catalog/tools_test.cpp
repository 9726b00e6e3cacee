// Archives made at test time by jlha, zip and arc list through zepra-catalog
// as those tools list them (lhasa v, unzip -v, arc v).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "fixtures.h"
#include "tool_helpers.h"

namespace zepra::test {
namespace {

namespace fs = std::filesystem;

// A small tree of files: text that compresses, random bytes that do not, an
// empty file, a long name and a subdirectory.
void MakeTree(const fs::path& root) {
  fs::create_directories(root / "sub" / "deeper");
  auto write = [&](const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; };
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
  write(root / "text.txt", text);
  write(root / "empty.dat", "");
  std::string noise;
  std::uint32_t x = 12345;
  for (int i = 0; i < 5000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  write(root / "noise.bin", noise);
  write(root / "sub" / "averylongfilename.text", text.substr(0, 999));
  write(root / "sub" / "deeper" / "Mixed.Case", "abc");
}

class Tools : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeTree(dir.path() / "t");
    ::unsetenv("TZ");
  }
  std::string In(const std::string& command) {
    return "cd " + Quote((dir.path() / "t").string()) + " && " + command;
  }
  TempDir dir;
};

TEST_F(Tools, JlhaArchivesOfEveryLevelListAsLhasaShows) {
  if (!HaveTool("jlha") || !HaveTool("lhasa")) GTEST_SKIP() << "jlha or lhasa is not installed";
  for (int level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    const std::string archive = (dir.path() / ("j" + std::to_string(level) + ".lzh")).string();
    ASSERT_EQ(RunCommand(In("jlha a" + std::to_string(level) + "q " + Quote(archive) +
                            " text.txt empty.dat noise.bin sub/averylongfilename.text sub/deeper/Mixed.Case"))
                  .status,
              0);
    RunResult lhasa = RunCommand("lhasa v " + Quote(archive));
    Catalog got = RunCatalog(archive);
    ASSERT_EQ(got.status, 0);
    std::istringstream in(lhasa.out);
    std::size_t row = 0;
    for (std::string s; std::getline(in, s);) {
      // ... PACKED SIZE RATIO METHOD CRC Mon DD YYYY|HH:MM NAME
      std::vector<std::string> t = Tokens(s);
      std::size_t m = 0;
      while (m < t.size() && !(t[m].size() == 5 && t[m][0] == '-' && t[m][4] == '-')) ++m;
      if (m < 3 || m + 5 >= t.size()) continue;
      ASSERT_LT(row, got.rows.size());
      const CatalogRow& r = got.rows[row++];
      const std::string& path = t[m + 5];
      SCOPED_TRACE(path);
      const std::size_t cut = path.rfind('/');
      EXPECT_EQ(r.name, Upper(path.substr(cut == std::string::npos ? 0 : cut + 1)).substr(0, 12));
      EXPECT_EQ(Replace(r.directory, '\\', '/'), cut == std::string::npos ? "" : path.substr(0, cut + 1));
      EXPECT_EQ(r.originalSize, t[m - 2]);
      if (level != 1) EXPECT_EQ(r.packedSize, t[m - 3]);  // level 1 counts its extended headers
      else EXPECT_GT(std::stol(r.packedSize), std::stol(t[m - 3]));
      EXPECT_EQ(r.method.substr(4), t[m]);
      EXPECT_EQ(r.crc, Upper(t[m + 1]));
    }
    EXPECT_EQ(row, 5u);
    EXPECT_EQ(got.count, 5);
  }
}

TEST_F(Tools, ZipArchivesListAsUnzipShows) {
  if (!HaveTool("zip") || !HaveTool("unzip")) GTEST_SKIP() << "zip or unzip is not installed";
  const std::string archive = (dir.path() / "z.zip").string();
  // An even second: zip rounds an odd one up into the DOS stamp, where unzip
  // shows the file's own time from the extra field (59 s would show a
  // different minute).
  ASSERT_EQ(RunCommand(In("find . -exec touch -d '2024-03-07 10:20:30' {} +")).status, 0);
  ASSERT_EQ(RunCommand(In("zip -qr " + Quote(archive) + " .")).status, 0);
  RunResult unzip = RunCommand("unzip -v " + Quote(archive));
  Catalog got = RunCatalog(archive);
  ASSERT_EQ(got.status, 0);
  std::istringstream in(unzip.out);
  std::size_t row = 0, files = 0;
  for (std::string s; std::getline(in, s);) {
    // Length Method Size Cmpr Date Time CRC-32 Name
    std::vector<std::string> t = Tokens(s);
    if (t.size() != 8 || t[3].back() != '%' || t[6].size() != 8) continue;
    const std::string& path = t[7];
    if (path.back() == '/') continue;  // directory entries make no row
    ++files;
    ASSERT_LT(row, got.rows.size());
    const CatalogRow& r = got.rows[row++];
    SCOPED_TRACE(path);
    const std::size_t cut = path.rfind('/');
    EXPECT_EQ(r.name, Upper(path.substr(cut == std::string::npos ? 0 : cut + 1)).substr(0, 12));
    EXPECT_EQ(Replace(r.directory, '\\', '/'), cut == std::string::npos ? "" : path.substr(0, cut + 1));
    EXPECT_EQ(r.headerOffset != "-1", cut != std::string::npos);
    EXPECT_EQ(r.originalSize, t[0]);
    EXPECT_EQ(r.packedSize, t[2]);
    EXPECT_EQ(r.date, t[4]);
    EXPECT_EQ(r.time.substr(0, 5), t[5]);
    EXPECT_EQ(r.method, t[1] == "Stored" ? "Stored   " : "Deflate  ");
    EXPECT_EQ(r.crc, Upper(t[6]));
  }
  EXPECT_EQ(files, 5u);
  EXPECT_EQ(got.count, 5);
}

TEST_F(Tools, ArcArchivesListAsArcShows) {
  if (!HaveTool("arc")) GTEST_SKIP() << "arc is not installed";
  const std::string archive = (dir.path() / "a.arc").string();
  // Stamps at the hours arc's 12-hour clock treats apart: 0, morning, 12, afternoon.
  ASSERT_EQ(RunCommand(In("touch -d '2024-03-07 00:05:10' text.txt && touch -d '2024-03-07 09:30:00' empty.dat && "
                          "touch -d '2024-03-07 12:45:02' noise.bin && touch -d '2024-03-07 13:00:58' sub/deeper/Mixed.Case"))
                .status,
            0);
  // arc keeps no directories: the files of the top level.
  ASSERT_EQ(RunCommand(In("arc a " + Quote(archive) + " text.txt empty.dat noise.bin >/dev/null")).status, 0);
  // (arc loops on names longer than 8.3, so the fourth file has a short one.)
  ASSERT_EQ(RunCommand(In("cd sub/deeper && arc a " + Quote(archive) + " Mixed.Case >/dev/null")).status, 0);
  RunResult arc = RunCommand("arc v " + Quote(archive));
  Catalog got = RunCatalog(archive);
  ASSERT_EQ(got.status, 0);
  const std::map<std::string, std::string> stowage = {
      {"--", "Stored   "}, {"Packed", "Packed   "}, {"Squeezed", "Squeezed "},
      {"Crunched", "Crunched "}, {"Squashed", "Squashed "}};
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::istringstream in(arc.out);
  std::size_t row = 0;
  for (std::string s; std::getline(in, s);) {
    // Name Length Stowage SF Size-now DD Mon YY HH:MMp CRC
    std::vector<std::string> t = Tokens(s);
    if (t.size() != 10 || t[8].size() < 5 || t[8].size() > 6 || t[9].size() != 4) continue;
    ASSERT_LT(row, got.rows.size());
    const CatalogRow& r = got.rows[row++];
    SCOPED_TRACE(s);
    EXPECT_EQ(r.name, Upper(t[0]));
    EXPECT_EQ(r.originalSize, t[1]);
    ASSERT_TRUE(stowage.count(t[2]));
    EXPECT_EQ(r.method, stowage.at(t[2]));
    EXPECT_EQ(r.packedSize, t[4]);
    // arc shows "20 Dec 26  11:06p" for the row 2026-12-20 23:06:xx, and
    // " 0:06a" for 00:06:xx: the hour has no leading zero and 0 stays 0.
    EXPECT_EQ(std::stoi(r.date.substr(8, 2)), std::stoi(t[5]));  // " 7 Mar 24": no leading zero
    EXPECT_EQ(months[std::stoi(r.date.substr(5, 2)) - 1], t[6]);
    EXPECT_EQ(r.date.substr(2, 2), t[7]);
    const int hour = std::stoi(r.time.substr(0, 2));
    const std::string& clock = t[8];
    const std::size_t colon = clock.find(':');
    ASSERT_NE(colon, std::string::npos);
    EXPECT_EQ(hour > 12 ? hour - 12 : hour, std::stoi(clock.substr(0, colon)));
    EXPECT_EQ(r.time.substr(3, 2), clock.substr(colon + 1, 2));
    EXPECT_EQ(hour >= 12 ? "p" : "a", clock.substr(colon + 3));
    EXPECT_EQ(r.crc, Upper(t[9]));
    EXPECT_EQ(r.headerOffset, "-1");
  }
  EXPECT_EQ(row, 4u);
  EXPECT_EQ(got.count, 4);
}

// Shift-JIS names (with trail bytes 5Ch and 61h, which are no separator and
// no letter) and stored directory entries, as each tool writes them. The
// reference listings show such names mangled, so the rows are compared with
// the names as stored; the CRCs are those of the files' contents.
TEST_F(Tools, ShiftJisNamesAndStoredDirectories) {
  struct Row { std::string name, directory, method, size, crc; };
  // 表計算.txt (abc), directory 表, 表/ソース.c (hello); host names in UTF-8,
  // converted by jlha's y option.
  const std::vector<Row> lzhRows = {
      {"\x95\x5C\x8C\x76\x8E\x5A.TXT", "", "-lh0-", "3", "9738"},
      {"", "\x95\x5C\\", "-lhd-", "0", "0000"},
      {"\x83\x5C\x81\x5B\x83\x58.C", "\x95\x5C\\", "-lh0-", "5", "34D2"},
  };
  // Host names as raw code page 932 bytes: 表.txt (abc), dヂ/ (a directory
  // entry, no row), dヂ/ヂx.txt (hello).
  const std::string sjisFile = "\x95\x5C.txt", sjisDir = "d\x83\x61", sjisNested = sjisDir + "/\x83\x61x.txt";
  const std::vector<Row> zipRows = {
      {"\x95\x5C.TXT", "", "Stored   ", "3", "352441C2"},
      {"\x83\x61X.TXT", "d\x83\x61\\", "Stored   ", "5", "3610A686"},
  };
  const std::vector<Row> arcRows = {{"\x83\x61X.TXT", "", "Stored   ", "5", "34D2"}};

  const fs::path t = dir.path() / "t";
  std::ofstream(t / "\xE8\xA1\xA8\xE8\xA8\x88\xE7\xAE\x97.txt", std::ios::binary) << "abc";
  fs::create_directory(t / "\xE8\xA1\xA8");
  std::ofstream(t / "\xE8\xA1\xA8" / "\xE3\x82\xBD\xE3\x83\xBC\xE3\x82\xB9.c", std::ios::binary) << "hello";
  std::ofstream(t / sjisFile, std::ios::binary) << "abc";
  fs::create_directory(t / sjisDir);
  std::ofstream(t / sjisNested, std::ios::binary) << "hello";

  auto check = [](const Catalog& got, const std::vector<Row>& want, bool levelOne) {
    ASSERT_EQ(got.status, 0);
    EXPECT_EQ(got.count, static_cast<int>(want.size()));
    ASSERT_EQ(got.rows.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      const CatalogRow& r = got.rows[i];
      EXPECT_EQ(r.name, want[i].name);
      EXPECT_EQ(r.directory, want[i].directory);
      EXPECT_EQ(r.headerOffset != "-1", !want[i].directory.empty());
      // LZH: the method id after the attribute letters.
      EXPECT_EQ(r.method.substr(9 - std::min<std::size_t>(9, want[i].method.size())), want[i].method);
      EXPECT_EQ(r.originalSize, want[i].size);
      if (!levelOne) {
        EXPECT_EQ(r.packedSize, want[i].size);  // stored
      }
      EXPECT_EQ(r.crc, want[i].crc);
    }
  };

  std::string missing;
  if (!HaveTool("jlha")) {
    missing += " jlha";
  } else {
    for (int level : {0, 1, 2}) {
      SCOPED_TRACE(level);
      const std::string archive = (dir.path() / ("s" + std::to_string(level) + ".lzh")).string();
      ASSERT_EQ(RunCommand(In("LC_ALL=C.UTF-8 jlha a" + std::to_string(level) + "qy " + Quote(archive) +
                              " \xE8\xA1\xA8\xE8\xA8\x88\xE7\xAE\x97.txt \xE8\xA1\xA8"))
                    .status,
                0);
      Catalog got = RunCatalog(archive);
      if (!got.rows.empty() && got.rows[0].name.find('?') != std::string::npos) {
        missing += " jlha-with-UTF-8-names";
        break;
      }
      check(got, lzhRows, level == 1);
    }
  }
  if (!HaveTool("zip")) {
    missing += " zip";
  } else {
    const std::string archive = (dir.path() / "s.zip").string();
    ASSERT_EQ(RunCommand(In("zip -q " + Quote(archive) + " " + Quote(sjisFile) + " " + Quote(sjisDir + "/") + " " +
                            Quote(sjisNested)))
                  .status,
              0);
    check(RunCatalog(archive), zipRows, false);
  }
  if (!HaveTool("arc")) {
    missing += " arc";
  } else {
    const std::string archive = (dir.path() / "s.arc").string();
    ASSERT_EQ(RunCommand(In("cd " + Quote(sjisDir) + " && arc a " + Quote(archive) + " \x83\x61x.txt >/dev/null")).status, 0);
    check(RunCatalog(archive), arcRows, false);
  }
  if (!missing.empty()) GTEST_SKIP() << "not checked, tools missing:" << missing;
}

TEST_F(Tools, CatalogCommandLine) {
  const std::string lzh = dir.Write("x.lzh", LzhMember().name("A.TXT").data(std::string(200, 'x')).bytes());
  const std::string zip = dir.Write("x.zip", ZipMember().bytes());
  const std::string arc = dir.Write("x.arc", ArcMember().bytes() + kArcEnd);
  Catalog c = RunCatalog(lzh);
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.head, "count=1 size=" + std::to_string(fs::file_size(lzh)) + " error=-");
  ASSERT_EQ(c.rows.size(), 1u);
  EXPECT_EQ(c.rows[0].method, "a--w-lh5-");
  EXPECT_EQ(c.rows[0].crc, "1234");
  EXPECT_EQ(c.rows[0].headerOffset, "-1");
  EXPECT_EQ(c.rows[0].directory, "");

  // The reader follows the path, or the option.
  EXPECT_EQ(RunCatalog(zip).rows.at(0).crc, "DEADBEEF");
  EXPECT_EQ(RunCatalog(arc).rows.at(0).method, "Stored   ");
  EXPECT_EQ(RunCatalog(zip, "--lzh").head, "count=0 size=" + std::to_string(fs::file_size(zip)) + " error=-");
  EXPECT_EQ(RunCatalog(lzh, "--zip").head, "count=0 size=" + std::to_string(fs::file_size(lzh)) + " error=2");
  EXPECT_EQ(RunCatalog(lzh, "--arc").head, "count=0 size=" + std::to_string(fs::file_size(lzh)) + " error=1");
  EXPECT_EQ(RunCatalog(dir.Write("bad.lzh", LzhMember().method("xxxxx").bytes() + "-lh5-")).head.substr(0, 7),
            "count=0");

  // A file that cannot be opened is the reader's -1, printed in the fixed
  // form; the reason goes to standard error.
  for (const fs::path& unopenable : {dir.path() / "missing.lzh", dir.path()}) {
    SCOPED_TRACE(unopenable);
    RunResult r = RunCommand(CatalogBinary() + " " + Quote(unopenable.string()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "count=-1 size=0 error=-\n");
  }
  // Bad arguments: a message and exit 1.
  for (const std::string& args : {std::string(""), std::string("--bogus ") + Quote(lzh),
                                  Quote(lzh) + " " + Quote(lzh), std::string("--zip --arc ") + Quote(lzh)}) {
    SCOPED_TRACE(args);
    RunResult r = RunCommand(CatalogBinary() + " " + args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
  }
  RunResult message = RunCommand(CatalogBinary() + " " + Quote((dir.path() / "missing.lzh").string()), true);
  EXPECT_NE(message.out.find("cannot open"), std::string::npos) << message.out;
}

// --utf8: names and directories in UTF-8 whatever the locale, a byte that
// does not convert as '?'; every other field as without it.
TEST_F(Tools, Utf8NamesForScripts) {
  // 表.TXT with the directory 日本\ (level 2), and a name with a broken
  // double-byte character.
  const std::string lzh = dir.Write(
      "u.lzh", LzhMember().level(2).name("\x95\x5C.TXT").dir("\x93\xFA\x96\x7B\xFF").bytes() +
                   LzhMember().level(2).name("A\x81.TXT").bytes());
  const Catalog raw = RunCatalog(lzh);
  for (const std::string locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    RunResult r = RunCommand("LC_ALL=" + locale + " " + CatalogBinary() + " --utf8 " + Quote(lzh));
    ASSERT_EQ(r.status, 0);
    std::istringstream in(r.out);
    std::string head, first, second;
    std::getline(in, head);
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(head, raw.head);
    EXPECT_EQ(first.substr(0, first.find('\t')), "\xE8\xA1\xA8.TXT") << first;
    EXPECT_EQ(first.substr(first.rfind('\t') + 1), "\xE6\x97\xA5\xE6\x9C\xAC\\") << first;
    EXPECT_EQ(second.substr(0, second.find('\t')), "A?.TXT") << second;
    // The figures are the raw listing's.
    ASSERT_EQ(raw.rows.size(), 2u);
    EXPECT_EQ(first.substr(first.find('\t'), first.rfind('\t') - first.find('\t')),
              "\t" + raw.rows[0].originalSize + "\t" + raw.rows[0].packedSize + "\t" + raw.rows[0].date + "\t" +
                  raw.rows[0].time + "\t" + raw.rows[0].method + "\t" + raw.rows[0].crc + "\t" +
                  raw.rows[0].headerOffset);
  }
}

// --help and --version on standard output with exit 0; output that cannot
// be written is no success.
TEST_F(Tools, CatalogHelpAndVersion) {
  RunResult help = RunCommand(CatalogBinary() + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: zepra-catalog [--lzh|--zip|--arc] [--utf8] ARCHIVE\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("man zepra-catalog"), std::string::npos) << help.out;
  RunResult version = RunCommand(CatalogBinary() + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("zepra-catalog ", 0), 0u) << version.out;
  EXPECT_EQ(RunCommand(CatalogBinary() + " --help >/dev/full").status, 1);
  EXPECT_EQ(RunCommand(CatalogBinary() + " --version >/dev/full").status, 1);
}

}  // namespace
}  // namespace zepra::test

// Every archive of the shared LZH corpus, listed by zepra-catalog, against
// what lhasa lists for it.
//
// Differences that the listing rules themselves cause, and that this test
// allows for:
// - Names are the last component, upper-cased, cut to 12 bytes; lhasa shows
//   the whole path (and lower-cases MS-DOS names).
// - A level-1 member's packed size is the header's field, which counts the
//   extended headers; lhasa subtracts them. The test finds the header and
//   checks that the difference is exactly their length.
// - A symbolic link is stored as "name|target"; lhasa shows "name -> target".
// - regression/unixsep.lzh stores "subdir/subdir2/hello.txt" in a level-0
//   header: only '\' separates LZH directories, so it is one 24-byte name.
// - regression/dotdot.lzh: lhasa drops the "../" components of the stored
//   directories; the listing shows them as stored.
// - lha_unix114i/h0_subdir.lzh has empty level-0 names, which lhasa rejects
//   (0 files); the headers themselves are sound and list as 3 rows.
// - lhasa shows control bytes of a name as '?' (regression/badterm.lzh); the
//   listing gives the stored bytes.
// - explzh's Windows self-extractors: lhasa lists nothing for the whole
//   file; it is given the file from the first header the reader takes.
// Dates are not compared: lhasa shows them in the host's zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "catalog/readers.h"
#include "fixtures.h"
#include "tool_helpers.h"

namespace zepra::test {
namespace {

namespace fs = std::filesystem;

struct LhasaRow {
  std::string packed, size, method, crc, path;
};

std::vector<LhasaRow> LhasaList(const std::string& archive, bool& ok) {
  RunResult r = RunCommand("lhasa v " + Quote(archive));
  ok = r.status == 0;
  std::vector<LhasaRow> rows;
  std::istringstream in(r.out);
  int dashes = 0;
  for (std::string s; std::getline(in, s);) {
    if (s.rfind("----------", 0) == 0) {
      ++dashes;
      continue;
    }
    if (dashes != 1) continue;
    // PERMSSN UID GID PACKED SIZE RATIO METHOD CRC STAMP NAME, the stamp 12
    // columns wide (blank for a zero time).
    std::vector<std::string> t = Tokens(s);
    std::size_t m = 3;
    while (m < t.size() && !(t[m].size() == 5 && t[m][0] == '-' && t[m][4] == '-')) ++m;
    const std::size_t at = m < t.size() ? s.find(" " + t[m] + " ") : std::string::npos;
    if (m + 1 >= t.size() || at == std::string::npos || s.size() < at + 25) {
      ADD_FAILURE() << "unread lhasa line: " << s;
      continue;
    }
    rows.push_back({t[m - 3], t[m - 2], t[m], t[m + 1], s.substr(at + 25)});
  }
  return rows;
}

std::string FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The extended-header bytes of the level-1 header whose packed and original
// size fields are the given ones; -1 when there is no such header.
long LevelOneExtBytes(const std::string& file, const std::string& method, unsigned long packed,
                      unsigned long original) {
  std::string key = method;
  for (unsigned long v : {packed, original})
    for (int i = 0; i < 4; ++i) key += static_cast<char>((v >> (8 * i)) & 0xFF);
  for (std::size_t at = file.find(key); at != std::string::npos; at = file.find(key, at + 1)) {
    std::size_t h = at - 2;
    if (at < 2 || h + 22 > file.size() || file[h + 20] != 1) continue;
    std::size_t pos = h + static_cast<unsigned char>(file[h]);  // size of the first extended header
    long total = 0;
    while (pos + 2 <= file.size()) {
      unsigned size = static_cast<unsigned char>(file[pos]) | static_cast<unsigned char>(file[pos + 1]) << 8;
      if (size == 0) return total;
      total += size;
      pos += size;
    }
  }
  return -1;
}

TEST(Corpus, EveryLzhArchiveListsAsLhasaListsIt) {
  const fs::path corpus = fs::path(ZEPRA_CORPUS_DIR) / "lzh";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  if (!HaveTool("lhasa")) GTEST_SKIP() << "lhasa is not installed";

  std::vector<fs::path> archives;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name != "README" && entry.path().extension() != ".md")
      archives.push_back(entry.path());
  }
  std::sort(archives.begin(), archives.end());
  ASSERT_GT(archives.size(), 50u);
  TempDir scratch;

  for (const fs::path& archive : archives) {
    const std::string rel = fs::relative(archive, corpus).string();
    SCOPED_TRACE(rel);
    bool lhasaOk = false;
    std::vector<LhasaRow> expected = LhasaList(archive.string(), lhasaOk);
    if (archive.parent_path().filename() == "explzh_723" && archive.extension() == ".exe") {
      // Windows self-extractors: lhasa does not look past their stub, so
      // it is shown the archive from the first header the reader takes.
      MemberTable table;
      ASSERT_GT(ReadLzhDirectory(DosPath(archive.string()), table), 0);
      const std::int64_t start = table.entries[0].headerStart;
      ASSERT_GT(start, 0);
      const std::string tail = scratch.Write("tail.lzh", FileBytes(archive.string()).substr(static_cast<std::size_t>(start)));
      expected = LhasaList(tail, lhasaOk);
      ASSERT_FALSE(expected.empty());
    }
    Catalog got = RunCatalog(archive.string());
    ASSERT_EQ(got.status, 0);
    EXPECT_NE(got.head.find("error=-"), std::string::npos) << got.head;
    if (rel == "lha_unix114i/h0_subdir.lzh") {
      EXPECT_TRUE(expected.empty());
      EXPECT_EQ(got.count, 3);
      continue;
    }
    ASSERT_EQ(got.count, static_cast<int>(expected.size()));
    ASSERT_EQ(got.rows.size(), expected.size());
    const std::string file = FileBytes(archive.string());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const LhasaRow& want = expected[i];
      const CatalogRow& row = got.rows[i];
      SCOPED_TRACE(want.path);
      EXPECT_EQ(row.originalSize, want.size);
      EXPECT_EQ(row.method.substr(4), want.method);
      EXPECT_EQ(row.crc, Upper(want.crc));
      if (row.packedSize != want.packed) {
        long ext = LevelOneExtBytes(file, want.method, std::stoul(row.packedSize), std::stoul(want.size));
        EXPECT_EQ(std::stol(row.packedSize) - std::stol(want.packed), ext) << "packed " << row.packedSize;
      }

      std::string path = want.path;
      if (std::size_t arrow = path.find(" -> "); arrow != std::string::npos) path.replace(arrow, 4, "|");
      std::string wantDir, wantLeaf = path;
      if (rel != "regression/unixsep.lzh") {
        if (!path.empty() && path.back() == '/') {  // a directory entry: all of it is directory
          wantDir = path;
          wantLeaf.clear();
        } else if (std::size_t cut = path.rfind('/'); cut != std::string::npos) {
          wantDir = path.substr(0, cut + 1);
          wantLeaf = path.substr(cut + 1);
        }
      }
      std::string name = row.name;
      for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
      EXPECT_EQ(name, Upper(wantLeaf).substr(0, 12));
      std::string dir = Replace(row.directory, '\\', '/');
      if (rel == "regression/dotdot.lzh") {
        EXPECT_NE(dir.find("../"), std::string::npos);
      } else {
        EXPECT_EQ(Upper(dir), Upper(wantDir));
      }
      EXPECT_EQ(row.headerOffset != "-1", !row.directory.empty());
    }
  }
}

TEST(Corpus, RegressionArchivesAreReadWithoutHarm) {
  const fs::path dir = fs::path(ZEPRA_CORPUS_DIR) / "lzh" / "regression";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename() == "README") continue;
    SCOPED_TRACE(entry.path().string());
    // Every reader on every file: none may fail or crash, whatever it finds.
    for (const char* option : {"--lzh", "--zip", "--arc"}) {
      Catalog c = RunCatalog(entry.path().string(), option);
      EXPECT_EQ(c.status, 0) << option;
      EXPECT_EQ(c.head.rfind("count=", 0), 0u) << option;
    }
  }
}

}  // namespace
}  // namespace zepra::test

// The list and zepracmd read every archive alike: each corpus archive read by
// the catalogue's reader and by the stand-ins' parser gives the same members
// at the same offsets, with the same paths, sizes, methods and CRCs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/readers.h"
#include "cmdproc/host_files.h"
#include "cmdproc/lzh_archive.h"
#include "cmdproc/arc_archive.h"
#include "cmdproc/host_exec.h"
#include "cmdproc/member_path.h"
#include "cmdproc/zip_archive.h"
#include "platform/dos_drives.h"
#include "platform/dos_path.h"

namespace fs = std::filesystem;
using namespace zepra::cmd;

namespace {

// Turns a host path into the DOS path that the catalogue's readers take. The parsers' side of each
// comparison opens the same file by its host path instead.
std::string DosPathOfHost(const std::string& host) {
  // A function-local static is initialised once, on the first call, so the DOS layer is set up
  // before the first DosPathOf and not again for later archives.
  static const bool ready = zepra::dos::InitDosLayer(zepra::dos::DosLayerMode::Tool);
  (void)ready;
  return zepra::dos::DosPathOf(host);
}

std::string Hex4(std::uint16_t v) {
  // Four digits and the terminating NUL need five bytes. Zeros pad small values, so 0x1A gives
  // "001A", which keeps the text as wide as the four CRC characters it is compared with.
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

std::string Hex8(std::uint32_t v) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

// Runs a host tool in dir; its status.
int Tool(const std::vector<std::string>& argv, const fs::path& dir) {
  zepra::dos::SpawnOptions o;
  o.cwd = dir.string();
  o.quiet = true;
  // The C locale keeps the tool's behaviour independent of the locale of the machine running the
  // tests.
  o.setEnv = {"LC_ALL=C"};
  return zepra::dos::Spawn(argv, o).status;
}

std::string AttributeLetters(std::uint8_t a) {
  // Each bit picks one character by position, so 0x21 gives "a--o" and 0x20 gives "a--w". The last
  // place has no dash: a clear low bit reads as 'w'.
  return {(a & 0x20) ? 'a' : '-', (a & 0x04) ? 's' : '-', (a & 0x02) ? 'h' : '-', (a & 0x01) ? 'o' : 'w'};
}

std::vector<fs::path> CorpusFiles(const fs::path& corpus) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    const fs::path& p = entry.path();
    if (entry.is_regular_file() && p.filename() != "README" && p.extension() != ".md") out.push_back(p);
  }
  // Directory iteration has no specified order; sorting makes every run visit the archives in the
  // same sequence.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ReaderAgreement, EveryCorpusLzhArchiveReadsAlikeInTheListAndInZepracmd) {
  const fs::path corpus = fs::path(ZEPRA_CORPUS_DIR) / "lzh";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const std::vector<fs::path> archives = CorpusFiles(corpus);
  // Without a floor on the count, an empty or half-filled corpus would pass with little or nothing
  // compared.
  ASSERT_GT(archives.size(), 50u);
  int compared = 0;
  for (const fs::path& archive : archives) {
    const std::string rel = fs::relative(archive, corpus).string();
    SCOPED_TRACE(rel);
    const std::string dos = DosPathOfHost(archive.string());
    zepra::MemberTable table;
    const int rows = zepra::ReadLzhDirectory(dos, table);

    Bytes bytes;
    LzhArchive parsed;
    std::string error;
    ASSERT_TRUE(ReadHostFile(archive.string(), bytes));
    // The parser is handed the buffer itself, so bytes must not be read after this call.
    const bool ok = ParseLzh(std::move(bytes), parsed, error);
    if (!ok) {
      // What zepracmd refuses the list shows no member of either.
      EXPECT_LE(rows, 0) << error;
      continue;
    }
    // zepracmd stops before a member cut short; the list shows its row.
    ASSERT_EQ(static_cast<std::size_t>(rows), parsed.members.size() + (parsed.truncated ? 1 : 0));
    for (std::size_t i = 0; i < parsed.members.size(); ++i) {
      const LzhMember& m = parsed.members[i];
      const zepra::MemberEntry& e = table.entries[i];
      SCOPED_TRACE(m.DosPath());
      EXPECT_EQ(e.headerStart, static_cast<std::int64_t>(m.start));
      EXPECT_EQ(std::string(e.methodTail, 5), m.method);
      EXPECT_EQ(std::string(e.originalSize), std::to_string(m.originalSize));
      EXPECT_EQ(std::string(e.crc, 4), Hex4(m.crc));
      EXPECT_EQ(std::string(e.methodHead, 4), AttributeLetters(m.attribute));
      const std::string listed = zepra::LzhMemberPath(static_cast<int>(i), dos, table);
      // The list's path is split and rebuilt with DosForm, so the comparison is between paths in
      // DOS form and not between two ways of writing them.
      EXPECT_EQ(DosForm(SplitMemberPath(listed).components), m.DosPath());
      ++compared;
    }
  }
  // Refused archives skip the member checks, so this makes sure that enough members really were
  // compared.
  EXPECT_GT(compared, 100);
}

// ZIP and ARC archives made by the real tools: names with directories, a
// directory entry, stored and compressed members, a data descriptor.
TEST(ReaderAgreement, ZipAndArcArchivesOfTheToolsReadAlikeInTheListAndInZepracmd) {
  if (FindHostProgram("zip").empty() || FindHostProgram("arc").empty()) GTEST_SKIP() << "zip or arc missing";
  TempDir dir;
  const fs::path src = dir.path() / "src";
  fs::create_directories(src / "SUB" / "DEEP");
  std::ofstream(src / "A.TXT") << "alpha\n";
  // A long run of one letter gives the tool something to compress, while the few bytes of A.TXT
  // leave almost nothing to gain.
  std::ofstream(src / "B.TXT") << std::string(5000, 'b');
  std::ofstream(src / "SUB" / "C.TXT") << "sea\n";
  std::ofstream(src / "SUB" / "DEEP" / "D.TXT") << std::string(3000, 'd');
  const std::string zipPath = (dir.path() / "T.ZIP").string();
  // Running in src makes the stored names relative to it, and -r takes in SUB with its
  // subdirectories.
  ASSERT_EQ(Tool({"zip", "-q", "-r", "-X", zipPath, "A.TXT", "B.TXT", "SUB"}, src), 0);
  // From a pipe: a data descriptor after the data.
  const std::string piped = (dir.path() / "P.ZIP").string();
  ASSERT_EQ(Tool({"sh", "-c", "printf piped | zip -q - - > " + piped}, src), 0);
  for (const std::string& path : {zipPath, piped}) {
    SCOPED_TRACE(path);
    const std::string dos = DosPathOfHost(path);
    zepra::MemberTable table;
    const int rows = zepra::ReadZipDirectory(dos, table);
    Bytes bytes;
    ZipArchive zip;
    std::string error;
    // The && parses only after a successful read; if the read fails, the error printed is still
    // empty.
    ASSERT_TRUE(ReadHostFile(path, bytes) && ParseZip(bytes, zip, error)) << error;
    // Counts list rows apart from parser entries, since directories have no row. T.ZIP holds four
    // files and the directories SUB and SUB/DEEP, so row ends at 4.
    std::size_t row = 0;
    for (const ZipEntry& e : zip.entries) {
      if (e.isDirectory) continue;  // the list makes no row for one
      ASSERT_LT(row, static_cast<std::size_t>(rows));
      const zepra::MemberEntry& m = table.entries[row];
      SCOPED_TRACE(e.listed);
      EXPECT_EQ(m.headerStart, static_cast<std::int64_t>(e.localOffset));
      EXPECT_EQ(std::string(m.originalSize), std::to_string(e.uncompressedSize));
      EXPECT_EQ(std::string(m.packedSize), std::to_string(e.compressedSize));
      EXPECT_EQ(std::string(m.crc, 8), Hex8(e.crc32));
      const std::string listed = zepra::ZipMemberPath(static_cast<int>(row), dos, table);
      EXPECT_EQ(DosForm(SplitMemberPath(listed).components), e.DosPath());
      ++row;
    }
    // The loop alone would miss surplus rows at the end of the list; this catches them.
    EXPECT_EQ(row, static_cast<std::size_t>(rows));
    EXPECT_GT(row, 0u);
  }

  const std::string arcPath = (dir.path() / "T.ARC").string();
  ASSERT_EQ(Tool({"arc", "a", arcPath, "A.TXT", "B.TXT"}, src), 0);
  const std::string dos = DosPathOfHost(arcPath);
  zepra::MemberTable table;
  const int rows = zepra::ReadArcDirectory(dos, table);
  Bytes bytes;
  ArcArchive arc;
  std::string error;
  ASSERT_TRUE(ReadHostFile(arcPath, bytes) && ParseArc(std::move(bytes), arc, error)) << error;
  ASSERT_EQ(static_cast<std::size_t>(rows), arc.members.size());
  // Equal counts alone would also hold for two empty results, so the number of files added is
  // checked too.
  ASSERT_EQ(rows, 2);
  for (std::size_t i = 0; i < arc.members.size(); ++i) {
    const ArcMember& a = arc.members[i];
    const zepra::MemberEntry& m = table.entries[i];
    SCOPED_TRACE(a.name);
    // Only the parser's name is upper-cased, so the list must already show capitals.
    EXPECT_EQ(std::string(m.name), zepra::UpperAscii(a.name));
    EXPECT_EQ(std::string(m.originalSize), std::to_string(a.originalSize));
    // The parser's side has no packed size to compare directly, so it is derived from offsets: a
    // member from 100 to 150 with a header of 29 bytes has 21 packed bytes.
    EXPECT_EQ(std::string(m.packedSize), std::to_string(a.end - a.start - a.headerLength));
    EXPECT_EQ(std::string(m.crc, 4), Hex4(a.crc));
  }
}

}  // namespace

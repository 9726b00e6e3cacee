// The list and zepracmd read every archive alike: each corpus archive read by
// the catalogue's reader and by the stand-ins' parser gives the same members
// at the same offsets, with the same paths, sizes, methods and CRCs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/readers.h"
#include "cmdproc/host_files.h"
#include "cmdproc/lzh_archive.h"
#include "cmdproc/member_path.h"
#include "platform/dos_drives.h"
#include "platform/dos_path.h"

namespace fs = std::filesystem;
using namespace zepra::cmd;

namespace {

std::string DosPathOfHost(const std::string& host) {
  static const bool ready = zepra::dos::InitDosLayer(zepra::dos::DosLayerMode::Tool);
  (void)ready;
  return zepra::dos::DosPathOf(host);
}

std::string Hex4(std::uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

std::string AttributeLetters(std::uint8_t a) {
  return {(a & 0x20) ? 'a' : '-', (a & 0x04) ? 's' : '-', (a & 0x02) ? 'h' : '-', (a & 0x01) ? 'o' : 'w'};
}

std::vector<fs::path> CorpusFiles(const fs::path& corpus) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    const fs::path& p = entry.path();
    if (entry.is_regular_file() && p.filename() != "README" && p.extension() != ".md") out.push_back(p);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ReaderAgreement, EveryCorpusLzhArchiveReadsAlikeInTheListAndInZepracmd) {
  const fs::path corpus = fs::path(ZEPRA_CORPUS_DIR) / "lzh";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const std::vector<fs::path> archives = CorpusFiles(corpus);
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
      EXPECT_EQ(DosForm(SplitMemberPath(listed).components), m.DosPath());
      ++compared;
    }
  }
  EXPECT_GT(compared, 100);
}

}  // namespace

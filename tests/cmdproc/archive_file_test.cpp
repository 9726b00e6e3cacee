// zepracmd reads archives by offset: a small member comes out of an archive
// of gigabytes (sparse files here, so the test costs no disk) within a
// memory limit far below the archive's size; ZIP64 archives are read; a
// member that decodes to more than it declares is stopped at that size and
// reported as damaged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cmdproc/archive_file.h"
#include "cmdproc/host_exec.h"
#include "cmdproc/host_files.h"
#include "cmdproc/lzh_archive.h"
#include "cmdproc/zip_archive.h"
#include "formats/little_endian.h"
#include "formats/zip_records.h"

namespace fs = std::filesystem;
using namespace zepra::cmd;

namespace {

const std::string kZepracmd = std::string(ZEPRA_BIN_DIR) + "/zepracmd";
// Far below the archives' sizes, far above what one small member needs.
constexpr int kMemoryLimitKb = 400 * 1024;
constexpr std::uint64_t kHole = 0xF0000000;  // 3.75 GiB, a hole in the file

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct CmdResult {
  int status = -1;
  std::string out, err;
};

class Streaming : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path();
    fs::create_directories(root_ / "src");
    fs::create_directories(root_ / "out");
  }
  // zepracmd /C line, the sandbox mapped as C:, with the memory limit when
  // limited (a shell's ulimit -v, in kilobytes).
  CmdResult Cmd(const std::string& line, bool limited = false) {
    std::vector<std::string> argv{kZepracmd, "/C", line};
    if (limited) argv = {"/bin/sh", "-c", "ulimit -v " + std::to_string(kMemoryLimitKb) + " && exec \"$@\"", "sh",
                         kZepracmd, "/C", line};
    SpawnOptions o;
    o.cwd = root_.string();
    o.stdoutPath = (root_ / ".out").string();
    o.stderrPath = (root_ / ".err").string();
    o.setEnv = {"ZEPRA_DRIVES=C=" + root_.string(), "ZEPRA_CHILD_DRIVES=", "LC_ALL=C.UTF-8"};
    CmdResult r;
    r.status = zepra::dos::Spawn(argv, o).status;
    r.out = ReadText(root_ / ".out");
    r.err = ReadText(root_ / ".err");
    return r;
  }
  // Sanitizer builds reserve more address space than any small limit.
  bool LimitWorks() { return Cmd("VER", true).status == 0 || Cmd("LHA", true).status == 2; }
  bool Tool(const char* name) { return !FindHostProgram(name).empty(); }
  int Host(const std::vector<std::string>& argv) {
    SpawnOptions o;
    o.cwd = (root_ / "src").string();
    o.quiet = true;
    return zepra::dos::Spawn(argv, o).status;
  }

  TempDir dir_;
  fs::path root_;
};

// A level-2 -lh0- header for a member of size bytes named name.
Bytes StoredLzhHeader(const std::string& name, std::uint32_t size) {
  PackedData p;
  p.method = "-lh0-";
  p.originalSize = size;
  p.crc = 0;
  p.mtime = 0;
  return NewLevel2Header(name, p, size);
}

TEST_F(Streaming, ASmallLzhMemberComesOutOfAnArchiveOfGigabytesWithinAFewHundredMegabytes) {
  if (!Tool("jlha")) GTEST_SKIP() << "jlha is not installed";
  if (!LimitWorks()) GTEST_SKIP() << "zepracmd does not start under a memory limit here (sanitizer build?)";
  std::ofstream(root_ / "src/A.TXT") << "small\n";
  ASSERT_EQ(Host({"jlha", "ay", (root_ / "A.LZH").string(), "A.TXT"}), 0);
  Bytes archive;
  ASSERT_TRUE(ReadHostFile((root_ / "A.LZH").string(), archive));
  // The end mark off; a 3.75 GiB member of nothing but a hole after it.
  ASSERT_EQ(archive.back(), 0);
  archive.pop_back();
  Bytes big = StoredLzhHeader("BIG.DAT", static_cast<std::uint32_t>(kHole));
  archive.insert(archive.end(), big.begin(), big.end());
  WriteBytes(root_ / "A.LZH", archive);
  {
    int fd = ::open((root_ / "A.LZH").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(archive.size() + kHole + 1)), 0);  // the end mark is the hole's last byte
    ::close(fd);
  }
  CmdResult r = Cmd("LHA e C:\\A.LZH C:\\OUT\\ A.TXT", true);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(ReadText(root_ / "out/A.TXT"), "small\n");
  // The listing reads the headers only, too.
  r = Cmd("LHA l C:\\A.LZH", true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("BIG.DAT"), std::string::npos) << r.out;
}

TEST_F(Streaming, ASmallZipMemberComesOutOfAnArchiveOfGigabytesWithinAFewHundredMegabytes) {
  if (!Tool("zip")) GTEST_SKIP() << "zip is not installed";
  if (!LimitWorks()) GTEST_SKIP() << "zepracmd does not start under a memory limit here (sanitizer build?)";
  std::ofstream(root_ / "src/A.TXT") << "small\n";
  ASSERT_EQ(Host({"zip", "-q", "-X", (root_ / "S.ZIP").string(), "A.TXT"}), 0);
  Bytes small;
  ASSERT_TRUE(ReadHostFile((root_ / "S.ZIP").string(), small));
  ZipArchive z;
  std::string error;
  ASSERT_TRUE(ParseZip(small, z, error)) << error;
  ASSERT_EQ(z.entries.size(), 1u);
  // [a stored 3.75 GiB member that is a hole][A.TXT][the directory]: the
  // small member's local header and central entry moved behind the hole.
  using namespace zepra;
  Bytes local(zip::kLocalLength, 0);
  local[0] = 'P', local[1] = 'K', local[2] = 3, local[3] = 4;
  const std::string bigName = "BIG.DAT";
  PutLe32(&local[zip::kLocOffPackedSize], static_cast<std::uint32_t>(kHole));
  PutLe32(&local[zip::kLocOffOriginalSize], static_cast<std::uint32_t>(kHole));
  PutLe16(&local[zip::kLocOffNameLength], static_cast<std::uint32_t>(bigName.size()));
  local.insert(local.end(), bigName.begin(), bigName.end());
  Bytes bigCentral(zip::kCentralLength, 0);
  bigCentral[0] = 'P', bigCentral[1] = 'K', bigCentral[2] = 1, bigCentral[3] = 2;
  PutLe32(&bigCentral[zip::kCenOffPackedSize], static_cast<std::uint32_t>(kHole));
  PutLe32(&bigCentral[zip::kCenOffOriginalSize], static_cast<std::uint32_t>(kHole));
  PutLe16(&bigCentral[zip::kCenOffNameLength], static_cast<std::uint32_t>(bigName.size()));
  bigCentral.insert(bigCentral.end(), bigName.begin(), bigName.end());
  const std::uint64_t shift = local.size() + kHole;
  const ZipEntry& e = z.entries[0];
  Bytes smallLocal(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(z.centralOffset));
  Bytes smallCentral(small.begin() + static_cast<std::ptrdiff_t>(e.centralStart),
                     small.begin() + static_cast<std::ptrdiff_t>(e.centralStart + e.centralLength));
  PutLe32(&smallCentral[zip::kCenOffLocalOffset], static_cast<std::uint32_t>(shift));
  Bytes end(small.begin() + static_cast<std::ptrdiff_t>(z.endRecord), small.end());
  PutLe16(&end[zip::kEndOffEntriesHere], 2);
  PutLe16(&end[zip::kEndOffEntries], 2);
  PutLe32(&end[zip::kEndOffDirectorySize], static_cast<std::uint32_t>(bigCentral.size() + smallCentral.size()));
  PutLe32(&end[zip::kEndOffDirectoryOffset], static_cast<std::uint32_t>(shift + smallLocal.size()));
  Bytes tail = smallLocal;
  tail.insert(tail.end(), bigCentral.begin(), bigCentral.end());
  tail.insert(tail.end(), smallCentral.begin(), smallCentral.end());
  tail.insert(tail.end(), end.begin(), end.end());
  {
    int fd = ::open((root_ / "A.ZIP").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, local.data(), local.size(), 0), static_cast<ssize_t>(local.size()));
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(shift)), static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  CmdResult r = Cmd("PKUNZIP C:\\A.ZIP C:\\OUT\\ A.TXT", true);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(ReadText(root_ / "out/A.TXT"), "small\n");
}

TEST_F(Streaming, AZip64ArchiveIsExtractedAndNotRewritten) {
  if (!Tool("zip")) GTEST_SKIP() << "zip is not installed";
  std::ofstream(root_ / "src/A.TXT") << "sixty-four\n";
  std::ofstream(root_ / "src/B.TXT") << "bee\n";
  // -fz: ZIP64 records for small files.
  ASSERT_EQ(Host({"zip", "-q", "-X", "-fz", (root_ / "Z.ZIP").string(), "A.TXT", "B.TXT"}), 0);
  Bytes bytes;
  ASSERT_TRUE(ReadHostFile((root_ / "Z.ZIP").string(), bytes));
  ZipArchive z;
  std::string error;
  ASSERT_TRUE(ParseZip(bytes, z, error)) << error;
  EXPECT_TRUE(z.zip64);
  ASSERT_EQ(z.entries.size(), 2u);
  EXPECT_EQ(z.entries[0].uncompressedSize, 11u);
  CmdResult r = Cmd("PKUNZIP C:\\Z.ZIP C:\\OUT\\");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(ReadText(root_ / "out/A.TXT"), "sixty-four\n");
  EXPECT_EQ(ReadText(root_ / "out/B.TXT"), "bee\n");
  // A rewrite would write 32-bit records: refused, the archive as it was.
  r = Cmd("PKZIP -d C:\\Z.ZIP B.TXT");
  EXPECT_NE(r.status, 0);
  EXPECT_NE((r.out + r.err).find("ZIP64"), std::string::npos) << r.out << r.err;
  Bytes after;
  ASSERT_TRUE(ReadHostFile((root_ / "Z.ZIP").string(), after));
  EXPECT_EQ(after, bytes);
}

TEST_F(Streaming, AZipMemberThatDecodesToMoreThanItDeclaresIsStoppedAndCalledDamaged) {
  if (!Tool("zip")) GTEST_SKIP() << "zip is not installed";
  // 4 MiB of zeros deflate to a few kilobytes; the sizes then say 10 bytes.
  std::ofstream(root_ / "src/L.TXT") << std::string(4 << 20, '\0');
  std::ofstream(root_ / "src/OK.TXT") << "fine\n";
  ASSERT_EQ(Host({"zip", "-q", "-X", (root_ / "L.ZIP").string(), "L.TXT", "OK.TXT"}), 0);
  Bytes bytes;
  ASSERT_TRUE(ReadHostFile((root_ / "L.ZIP").string(), bytes));
  ZipArchive z;
  std::string error;
  ASSERT_TRUE(ParseZip(bytes, z, error)) << error;
  for (const ZipEntry& e : z.entries) {
    if (e.name != "L.TXT") continue;
    zepra::PutLe32(&bytes[e.localOffset + zepra::zip::kLocOffOriginalSize], 10);
    zepra::PutLe32(&bytes[e.centralStart + zepra::zip::kCenOffOriginalSize], 10);
  }
  WriteBytes(root_ / "L.ZIP", bytes);
  CmdResult r = Cmd("PKUNZIP C:\\L.ZIP C:\\OUT\\");
  EXPECT_NE(r.status, 0);
  const std::string said = r.out + r.err;
  EXPECT_NE(said.find("L.TXT"), std::string::npos) << said;
  EXPECT_NE(said.find("damaged"), std::string::npos) << said;
  EXPECT_EQ(said.find("disk full"), std::string::npos) << said;
  // Nothing is left under its name or beside it; the sound member is out.
  EXPECT_FALSE(fs::exists(root_ / "out/L.TXT"));
  EXPECT_EQ(ReadText(root_ / "out/OK.TXT"), "fine\n");
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "out")) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
}

// An archive named without an extension is the archiver's NAME.LZH (.ZIP)
// whether it is there yet or not, as every stand-in reads the name.
TEST_F(Streaming, AnArchiveNamedWithoutExtensionIsTheOneWithTheArchiversExtension) {
  if (!Tool("jlha") || !Tool("zip")) GTEST_SKIP() << "jlha or zip is not installed";
  std::ofstream(root_ / "A.TXT") << "named\n";
  for (const char* line : {"LHA a C:\\NEW A.TXT", "PKZIP -a C:\\NEW A.TXT"}) {
    CmdResult r = Cmd(line);
    EXPECT_EQ(r.status, 0) << line << ": " << r.out << r.err;
  }
  EXPECT_TRUE(fs::exists(root_ / "NEW.LZH"));
  EXPECT_TRUE(fs::exists(root_ / "NEW.ZIP"));
  EXPECT_FALSE(fs::exists(root_ / "NEW"));
  CmdResult r = Cmd("LHA e C:\\NEW C:\\OUT\\ A.TXT");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(ReadText(root_ / "out/A.TXT"), "named\n");
}

TEST(ArchiveFile, ReadsByOffsetAndRefusesWhatIsNotAFile) {
  TempDir dir;
  const fs::path p = dir.path() / "f";
  Bytes content(200 * 1024);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<unsigned char>(i * 7);
  WriteBytes(p, content);
  ArchiveFile f;
  std::string why;
  ASSERT_TRUE(f.Open(p.string(), &why)) << why;
  EXPECT_EQ(f.Size(), content.size());
  // Small reads through the buffer, a large one past it, one across the end.
  for (std::uint64_t at : {0ull, 5ull, 65535ull, 70000ull, 199000ull}) {
    unsigned char b[3];
    ASSERT_EQ(f.ReadAt(at, b, 3), 3u);
    EXPECT_EQ(b[2], content[at + 2]) << at;
  }
  Bytes big = ReadRange(f, 1000, 1000 + 150 * 1024);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), content.begin() + 1000));
  unsigned char b[10];
  EXPECT_EQ(f.ReadAt(content.size() - 4, b, 10), 4u);
  EXPECT_EQ(f.ReadAt(content.size() + 4, b, 10), 0u);
  ArchiveFile d;
  EXPECT_FALSE(d.Open(dir.path().string(), &why));
  EXPECT_EQ(why, "is a directory, not a file");
  EXPECT_FALSE(d.Open((dir.path() / "none").string(), &why));
  EXPECT_EQ(why, "not found");
}

TEST(Splice, ReadsItsPiecesInOrderAndWritesThem) {
  Bytes data{'d', 'a', 't', 'a', '!'};
  zepra::MemorySource source(data.data(), data.size());
  Splice s;
  s.Add(Bytes{'<'});
  s.AddRange(source, 1, 3);
  s.Add(Bytes{'>', '.'});
  EXPECT_EQ(s.Size(), 6u);
  EXPECT_EQ(ReadRange(s, 0, 6), (Bytes{'<', 'a', 't', 'a', '>', '.'}));
  EXPECT_EQ(ReadRange(s, 2, 5), (Bytes{'t', 'a', '>'}));
  TempDir dir;
  ASSERT_TRUE(s.WriteTo((dir.path() / "out").string()));
  EXPECT_EQ(ReadText(dir.path() / "out"), "<ata>.");
  // Never over a file that is there.
  EXPECT_FALSE(s.WriteTo((dir.path() / "out").string()));
}

}  // namespace

// Archives as today's tools write them: ZIPs made by Python's zipfile (UTF-8
// names, a non-seekable stream, ZIP64) and by zip (streamed, forced ZIP64),
// compared member for member with Python's or unzip's own reading; archives
// over 2 and 4 GB (sparse files); a FIFO or a directory named as the archive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "catalog/readers.h"
#include "catalog/sorting.h"
#include "fixtures.h"
#include "platform/dos_path.h"
#include "platform/signals.h"
#include "text/sjis.h"
#include "tool_helpers.h"

namespace zepra::test {
namespace {

namespace fs = std::filesystem;

// Writes the archives (mode: plain, stream, zip64, stream-zip64) and reads
// any archive back as Python sees it, one tab-separated line per member.
constexpr const char* kPythonScript = R"PY(
import sys, zipfile, io
def make(mode, out):
    names = ["日本語/表計算ファイル.txt", "café/résumé.txt", "emoji😀.txt", "plain.txt",
             "とても長い名前のファイル.dat", "dir/", "dir/Ab.c"]
    class Unseekable(io.RawIOBase):
        def __init__(self, f): self.f = f
        def writable(self): return True
        def write(self, b): return self.f.write(b)
        def seekable(self): return False
    with open(out, "wb") as raw:
        target = Unseekable(raw) if "stream" in mode else raw
        with zipfile.ZipFile(target, "w") as zf:
            for i, n in enumerate(names):
                zi = zipfile.ZipInfo(n, date_time=(2024, 3, 7, 10, 20, 30 + 2 * i))
                zi.compress_type = zipfile.ZIP_DEFLATED if i % 2 == 0 else zipfile.ZIP_STORED
                data = b"" if n.endswith("/") else (("line %d\n" % i) * (50 + 300 * i)).encode()
                with zf.open(zi, "w", force_zip64="zip64" in mode) as f:
                    f.write(data)
def read(path):
    with zipfile.ZipFile(path) as zf:
        for i in zf.infolist():
            raw = i.filename.encode("utf-8") if i.flag_bits & 0x800 else i.orig_filename.encode("cp437")
            print("%s\t%d\t%d\t%08X\t%d\t%d\t%04d-%02d-%02d\t%02d:%02d:%02d" %
                  ((raw.hex(), i.flag_bits, i.compress_type, i.CRC, i.compress_size, i.file_size) + i.date_time))
if sys.argv[1] == "read": read(sys.argv[2])
else: make(sys.argv[1], sys.argv[2])
)PY";

// One member as a reference tool reports it. Everything is kept as text, because the comparison is
// with the text the catalog shows, padding and leading zeros included.
struct Expected {
  std::string path;  // the member as the command lines name it: CP932, '\\'
  std::string name, directory, originalSize, packedSize, date, time, method, crc;
};

// Two digits make one byte, so "955C" gives 95h 5Ch; a single digit left at the end is dropped.
// The script sends names in hex so that no byte of a name can be taken for a tab or a line end.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The list's name: after the last '/', upper-cased, at most 12 bytes with
// no double-byte character split.
std::string ListName(const std::string& cp932Path) {
  std::size_t cut = LastSjisChar(cp932Path, '/');
  std::string leaf = cut == std::string::npos ? cp932Path : cp932Path.substr(cut + 1);
  StrUpperSjis(leaf);
  std::size_t n = 0;
  while (n < leaf.size()) {
    // A lead byte claims its trail byte as well. After eleven single bytes a double-byte character
    // would reach 13, so the loop stops at 11 instead of keeping half of it.
    std::size_t w = IsSjisLead(static_cast<unsigned char>(leaf[n])) ? 2 : 1;
    if (n + w > 12) break;
    n += w;
  }
  return leaf.substr(0, n);
}

// Fills only the fields that follow from the name; the callers add sizes, stamp, method and CRC.
// "dir/Ab.c" gives the name "AB.C", the directory "dir\" and the path "dir\Ab.c": only the list's
// name is upper-cased and cut. The path comes in with '/' separators, which are turned round after
// the split.
Expected FromStored(const std::string& cp932Path) {
  Expected e;
  e.name = ListName(cp932Path);
  std::size_t cut = LastSjisChar(cp932Path, '/');
  e.directory = cut == std::string::npos ? "" : Replace(cp932Path.substr(0, cut + 1), '/', '\\');
  e.path = Replace(cp932Path, '/', '\\');
  return e;
}

// Python's reading of a ZIP, directory entries left out.
std::vector<Expected> PythonReading(const std::string& script, const std::string& archive) {
  std::vector<Expected> rows;
  RunResult r = RunCommand("python3 " + Quote(script) + " read " + Quote(archive));
  EXPECT_EQ(r.status, 0) << archive;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string t; std::getline(fields, t, '\t');) f.push_back(t);
    // The script prints eight fields for each member. A line of another shape is reported and
    // skipped, since the indexes below would run past its end.
    if (f.size() != 8) {
      ADD_FAILURE() << "unread line: " << line;
      continue;
    }
    const std::string raw = FromHex(f[0]);
    if (!raw.empty() && raw.back() == '/') continue;
    // Bit 0x800 of the flags marks a UTF-8 name, which has to be converted to code page 932.
    // Without the bit the script hands back the stored bytes, and they are used unchanged.
    const bool utf8 = (std::stoi(f[1]) & 0x800) != 0;
    Expected e = FromStored(utf8 ? dos::Cp932FromUnicodeName(raw) : raw);
    // The method column is nine characters wide, hence the trailing blanks. Codes other than 0 and
    // 8 become "?", which is no padded method name.
    e.method = f[2] == "0" ? "Stored   " : f[2] == "8" ? "Deflate  " : "?";
    e.crc = f[3];
    e.packedSize = f[4];
    e.originalSize = f[5];
    e.date = f[6];
    e.time = f[7];
    rows.push_back(e);
  }
  return rows;
}

// unzip -v's listing (times to the minute), directory entries left out.
std::vector<Expected> UnzipReading(const std::string& archive) {
  std::vector<Expected> rows;
  // The exit status is not tested, because unzip may warn about an archive and still list it. A
  // run that lists nothing is caught by Compare, which refuses an empty reference.
  RunResult r = RunCommand("unzip -v " + Quote(archive));
  std::istringstream in(r.out);
  for (std::string s; std::getline(in, s);) {
    // Length Method Size Cmpr Date Time CRC-32 Name
    std::vector<std::string> t = Tokens(s);
    // Keeps member lines only. The column titles and the dashes also split into eight words, but
    // their fourth word does not end in '%'. A name with a blank in it would give more than eight
    // words and be dropped, so the archives compared this way use names without blanks.
    if (t.size() != 8 || t[3].back() != '%' || t[6].size() != 8 || t[7].back() == '/') continue;
    Expected e = FromStored(t[7]);
    e.originalSize = t[0];
    // unzip writes the deflate method with a suffix, as in "Defl:N", so whatever is not "Stored"
    // is taken as deflated.
    e.method = t[1] == "Stored" ? "Stored   " : "Deflate  ";
    e.packedSize = t[2];
    e.date = t[4];
    e.time = t[5];
    e.crc = Upper(t[6]);
    rows.push_back(e);
  }
  return rows;
}

// Holds the Python script, a scratch directory and one table that successive reads reuse. Each
// test makes an archive, has a reference tool read it, and passes both to Compare.
class ModernArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rows must stay in directory order, as Compare pairs them with the reference by index.
    sortMode = kSortNone;
    script = dir.Write("zips.py", kPythonScript);
  }

  // The archive through zepra-catalog and through the reader itself, both
  // against the reference, member for member.
  void Compare(const std::string& archive, const std::vector<Expected>& want, bool minutesOnly = false) {
    SCOPED_TRACE(archive);
    // An empty reference would mean the tool failed or its output was not understood, and the loop
    // below would then check nothing.
    ASSERT_FALSE(want.empty());
    Catalog got = RunCatalog(archive, "--zip");
    ASSERT_EQ(got.status, 0);
    EXPECT_NE(got.head.find("error=-"), std::string::npos) << got.head;
    // The counts are asserted before the loop, which indexes the catalog's rows and the table by
    // positions in want.
    ASSERT_EQ(got.count, static_cast<int>(want.size()));
    ASSERT_EQ(got.rows.size(), want.size());
    const std::string dosPath = DosPath(archive);
    ASSERT_EQ(ReadZipDirectory(dosPath, *table), static_cast<int>(want.size()));
    for (std::size_t i = 0; i < want.size(); ++i) {
      const CatalogRow& r = got.rows[i];
      const Expected& w = want[i];
      SCOPED_TRACE(w.path);
      EXPECT_EQ(r.name, w.name);
      EXPECT_EQ(r.directory, w.directory);
      // A row carries a header offset exactly when its member has a directory; otherwise the
      // column reads "-1".
      EXPECT_EQ(r.headerOffset != "-1", !w.directory.empty());
      EXPECT_EQ(r.originalSize, w.originalSize);
      EXPECT_EQ(r.packedSize, w.packedSize);
      EXPECT_EQ(r.date, w.date);
      // unzip gives "10:20" where the catalog gives "10:20:30", so the row's seconds are cut off
      // for that reference.
      EXPECT_EQ(minutesOnly ? r.time.substr(0, 5) : r.time, w.time);
      EXPECT_EQ(r.method, w.method);
      EXPECT_EQ(r.crc, w.crc);
      // The full path comes from the archive, not from the row's shortened name:
      // "sub\averylongfilename.text" is listed as "AVERYLONGFIL" but must come back whole. This
      // relies on the table still holding the rows of the read above.
      EXPECT_EQ(ZipMemberPath(static_cast<int>(i), dosPath, *table), w.path);
    }
  }

  TempDir dir;
  std::string script;
  std::unique_ptr<MemberTable> table = std::make_unique<MemberTable>();
};

TEST_F(ModernArchives, PythonZipsListAsPythonReadsThem) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  for (const char* mode : {"plain", "stream", "zip64", "stream-zip64"}) {
    SCOPED_TRACE(mode);
    const std::string archive = (dir.path() / (std::string(mode) + ".zip")).string();
    ASSERT_EQ(RunCommand("python3 " + Quote(script) + " " + mode + " " + Quote(archive)).status, 0);
    const std::vector<Expected> want = PythonReading(script, archive);
    // The script stores seven names, and PythonReading leaves out "dir/".
    ASSERT_EQ(want.size(), 6u);
    // The names as the list shows them: 表計算ファイル.txt cut to 12 bytes,
    // what code page 932 lacks (é, the emoji) as the placeholder.
    EXPECT_EQ(want[0].name, "\x95\x5C\x8C\x76\x8E\x5A\x83\x74\x83\x40\x83\x43");
    EXPECT_EQ(want[0].directory, "\x93\xFA\x96\x7B\x8C\xEA\\");
    // Each é becomes a two-byte placeholder, so the name takes 1 + 2 + 3 + 2 + 4 = 12 bytes and
    // just fits without a cut.
    EXPECT_EQ(want[1].name, "R\x81\xA6SUM\x81\xA6.TXT");
    EXPECT_EQ(want[1].directory, "caf\x81\xA6\\");
    EXPECT_EQ(want[2].name, "EMOJI\x81\xA6.TXT");
    // The last name is seventh in the script but has index 5 here, because the directory entry
    // before it was skipped.
    EXPECT_EQ(want[5].path, "dir\\Ab.c");
    Compare(archive, want);
  }
}

TEST_F(ModernArchives, StreamedAndZip64ZipsFromZipListAsTheyRead) {
  if (!HaveTool("zip") || !HaveTool("unzip") || !HaveTool("python3")) GTEST_SKIP() << "zip, unzip or python3 missing";
  const fs::path t = dir.path() / "t";
  fs::create_directories(t / "sub");
  std::string text;
  for (int i = 0; i < 3000; ++i) text += std::to_string(i) + "\n";
  std::ofstream(t / "text.txt", std::ios::binary) << text;
  std::ofstream(t / "empty.dat", std::ios::binary) << "";
  // A name longer than twelve bytes inside a directory, so that the cut name, the directory and
  // the full path all differ.
  std::ofstream(t / "sub" / "averylongfilename.text", std::ios::binary) << text.substr(0, 300);
  std::string noise;
  std::uint32_t x = 7;
  // The unsigned product wraps modulo 2^32, which is well defined, so every run gets the same 5000
  // bytes. The top byte is taken because the low bits of such a generator repeat after short
  // periods.
  for (int i = 0; i < 5000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  std::ofstream(t / "noise.bin", std::ios::binary) << noise;
  const std::string files = " text.txt noise.bin empty.dat sub/averylongfilename.text";
  // Changing into the directory first keeps the stored names relative. The stamp has an even
  // second, since ZIP's DOS times count in steps of two. The second pattern is needed because *
  // does not reach into sub.
  const std::string in = "cd " + Quote(t.string()) + " && touch -d '2024-03-07 10:20:30' * sub/* && ";
  struct Case { const char* what; std::string archive, command; bool python; };
  const std::string streamed = (dir.path() / "streamed.zip").string();
  const std::string forced = (dir.path() / "forced.zip").string();
  const std::string both = (dir.path() / "both.zip").string();
  const Case cases[] = {
      // To a pipe: data descriptors on every member.
      {"zip -", streamed, in + "zip -q -" + files + " | cat > " + Quote(streamed), true},
      {"zip -fz", forced, in + "zip -q -fz " + Quote(forced) + files, true},
      // zip leaves the ZIP64 marker as the directory offset here, with no
      // ZIP64 end record; Python gives up, unzip lists it after a warning.
      {"zip -fz -", both, in + "zip -q -fz -" + files + " | cat > " + Quote(both), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(RunCommand(c.command).status, 0);
    // Python's reading checks the seconds as well; unzip's, on the next line, only the minutes.
    // Where Python cannot open the archive, unzip is the only reference.
    if (c.python) Compare(c.archive, PythonReading(script, c.archive));
    Compare(c.archive, UnzipReading(c.archive), true);
  }
  // Behind a 128-byte prefix the directory's offsets are all shifted.
  std::ifstream source(streamed, std::ios::binary);
  // Uses the streamed archive that the first case of the loop has written. The offsets stored
  // inside are now 128 too low, so a reader that took them literally would look in the wrong
  // place.
  const std::string prefixed = dir.Write("prefixed.zip", std::string(128, 'j') + std::string(std::istreambuf_iterator<char>(source), {}));
  Compare(prefixed, UnzipReading(prefixed), true);
}

// Writes bytes at an offset of a file that is otherwise a hole.
void WriteAt(const std::string& path, std::uint64_t offset, const Bytes& bytes) {
  // Opening for both input and output keeps the existing contents. Output alone would truncate the
  // file and lose the header and the hole before the offset.
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(ModernArchives, ArchivesOver2GbAndMembersOver4GbKeepTheirSizes) {
  // An LZH archive of 3,000,000,000 bytes (sparse): one stored member
  // filling it, the end marker in its last byte.
  constexpr std::uint64_t kLzhSize = 3000000000;
  // Built only for its length. The size fields have a fixed width, so the header written below
  // with the real sizes is equally long.
  const Bytes header = LzhMember().method("-lh0-").name("BIG.DAT").data("").bytes();
  // The data has to fill the file except for the header and one closing byte. That size, just
  // under 3,000,000,000, fits an unsigned 32-bit field but would turn negative in a signed one.
  const std::string lzh = dir.Write("big.lzh", LzhMember()
                                                   .method("-lh0-")
                                                   .name("BIG.DAT")
                                                   .data("")
                                                   .packedField(static_cast<std::uint32_t>(kLzhSize - header.size() - 1))
                                                   .originalSize(static_cast<std::uint32_t>(kLzhSize - header.size() - 1))
                                                   .bytes());
  // The added bytes read as zeros, so the last one serves as the end marker without being written.
  fs::resize_file(lzh, kLzhSize);
  Catalog c = RunCatalog(lzh);
  EXPECT_EQ(c.head, "count=1 size=3000000000 error=-");
  ASSERT_EQ(c.rows.size(), 1u);
  EXPECT_EQ(c.rows[0].originalSize, std::to_string(kLzhSize - header.size() - 1));
  EXPECT_EQ(c.rows[0].packedSize, std::to_string(kLzhSize - header.size() - 1));
  if (HaveTool("lhasa")) {
    RunResult l = RunCommand("lhasa v " + Quote(lzh));
    // The blanks around the two numbers keep them from matching as part of longer ones.
    EXPECT_NE(l.out.find(" " + c.rows[0].packedSize + " " + c.rows[0].originalSize + " "), std::string::npos) << l.out;
  }

  // A ZIP64 member of 5,000,000,000 bytes, stored, then a small one, the
  // central directory and the ZIP64 end records after them.
  constexpr std::uint64_t kHuge = 5000000000;
  // Builds the ZIP64 extra field: its id, the length of what follows, then 64-bit values with the
  // low half first. 5,000,000,000 is 12A05F200h, so 2A05F200h is written and then 1. Two sizes
  // take 16 bytes, and an offset adds 8 more.
  auto zip64Extra = [](std::uint64_t original, std::uint64_t packed, std::optional<std::uint64_t> offset) {
    Bytes x;
    Put16(x, 0x0001);
    Put16(x, offset ? 24 : 16);
    for (std::uint64_t v : {original, packed}) {
      Put32(x, static_cast<std::uint32_t>(v));
      Put32(x, static_cast<std::uint32_t>(v >> 32));
    }
    if (offset) {
      Put32(x, static_cast<std::uint32_t>(*offset));
      Put32(x, static_cast<std::uint32_t>(*offset >> 32));
    }
    return x;
  };
  // A local file header for a stored member. One size serves both size fields, since stored data
  // is as long packed as unpacked.
  auto local = [](const std::string& name, std::uint32_t crc, std::uint32_t size, const Bytes& extra) {
    Bytes b = "PK\x03\x04";
    Put16(b, 45);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, DosTime(10, 20, 30));
    Put16(b, DosDate(2024, 3, 7));
    Put32(b, crc);
    Put32(b, size);
    Put32(b, size);
    Put16(b, static_cast<std::uint32_t>(name.size()));
    Put16(b, static_cast<std::uint32_t>(extra.size()));
    return b + name + extra;
  };
  // The directory entry for the same member. It repeats the stamp, CRC and sizes of the local
  // header and adds the offset where that header starts.
  auto central = [](const std::string& name, std::uint32_t crc, std::uint32_t size, std::uint32_t offset,
                    const Bytes& extra) {
    Bytes b = "PK\x01\x02";
    Put16(b, 45);
    Put16(b, 45);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, DosTime(10, 20, 30));
    Put16(b, DosDate(2024, 3, 7));
    Put32(b, crc);
    Put32(b, size);
    Put32(b, size);
    Put16(b, static_cast<std::uint32_t>(name.size()));
    Put16(b, static_cast<std::uint32_t>(extra.size()));
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, 0);
    Put32(b, 0);
    Put32(b, offset);
    return b + name + extra;
  };
  // FFFFFFFFh in the 32-bit size fields tells a reader to take the sizes from the extra field
  // instead.
  const Bytes first = local("huge.bin", 0x12345678, 0xFFFFFFFF, zip64Extra(kHuge, kHuge, std::nullopt));
  // The header is 30 + 8 + 20 = 58 bytes long, so the second member starts at 5,000,000,058,
  // beyond what a 32-bit offset can hold.
  const std::uint64_t second = first.size() + kHuge;
  const Bytes small = local("small.txt", 0x0BADF00D, 3, "") + "abc";
  const std::uint64_t dirStart = second + small.size();
  // An extra field holds only the values whose 32-bit field carries the marker. The first entry
  // has both sizes there and its offset, 0, in the plain field. The second has plain sizes and
  // only the offset there, 8 bytes long, so a reader that expected the sizes first would misread
  // it.
  const Bytes dir64 = central("huge.bin", 0x12345678, 0xFFFFFFFF, 0, zip64Extra(kHuge, kHuge, std::nullopt)) +
                      central("small.txt", 0x0BADF00D, 3, 0xFFFFFFFF, [&] {
                        Bytes x;
                        Put16(x, 0x0001);
                        Put16(x, 8);
                        Put32(x, static_cast<std::uint32_t>(second));
                        Put32(x, static_cast<std::uint32_t>(second >> 32));
                        return x;
                      }());
  // The ZIP64 end record directly follows the directory; the locator written further down points
  // back to this offset.
  const std::uint64_t end64 = dirStart + dir64.size();
  Bytes tail = dir64 + "PK\x06\x06";
  auto put64 = [](Bytes& b, std::uint64_t v) {
    Put32(b, static_cast<std::uint32_t>(v));
    Put32(b, static_cast<std::uint32_t>(v >> 32));
  };
  // The record's length leaves out its signature and this field itself: 2 + 2 + 4 + 4 + 4 * 8 =
  // 44.
  put64(tail, 44);
  Put16(tail, 45);
  Put16(tail, 45);
  Put32(tail, 0);
  Put32(tail, 0);
  // The member count is given twice, for this disk and for the whole archive.
  put64(tail, 2);
  put64(tail, 2);
  put64(tail, dir64.size());
  put64(tail, dirStart);
  // The locator has a fixed length and stands right before the classic end record, so a reader
  // that found the latter can step back to it and from there to the ZIP64 record.
  tail += "PK\x06\x07";
  Put32(tail, 0);
  put64(tail, end64);
  Put32(tail, 1);
  tail += "PK\x05\x06";
  Put16(tail, 0);
  Put16(tail, 0);
  // Counts, directory size and directory offset are all markers here, so the true values can be
  // had only from the ZIP64 record.
  Put16(tail, 0xFFFF);
  Put16(tail, 0xFFFF);
  Put32(tail, 0xFFFFFFFF);
  Put32(tail, 0xFFFFFFFF);
  Put16(tail, 0);
  const std::string zip = dir.Write("huge.zip", first);
  // Extends the file to the second member's offset. The 5,000,000,000 data bytes stay a hole,
  // which takes next to no disk space where the file system supports sparse files.
  fs::resize_file(zip, first.size() + kHuge);
  WriteAt(zip, second, small + tail);
  Catalog z = RunCatalog(zip);
  EXPECT_EQ(z.head, "count=2 size=" + std::to_string(second + small.size() + tail.size()) + " error=-");
  ASSERT_EQ(z.rows.size(), 2u);
  EXPECT_EQ(z.rows[0].originalSize, "5000000000");
  EXPECT_EQ(z.rows[0].packedSize, "5000000000");
  EXPECT_EQ(z.rows[0].crc, "12345678");
  EXPECT_EQ(z.rows[1].name, "SMALL.TXT");
  EXPECT_EQ(z.rows[1].crc, "0BADF00D");
  // As unzip and Python read it.
  if (HaveTool("unzip")) Compare(zip, UnzipReading(zip), true);
  // Python reports seconds too, so this comparison is the stricter of the two.
  if (HaveTool("python3")) Compare(zip, PythonReading(script, zip));
}

// Runs the reader in a child, so a reader that blocks fails the test instead
// of hanging it; the child's exit code is what the reader returned + 10.
int ReadInChild(std::int16_t (*reader)(std::string_view, MemberTable&), const std::string& dosPath) {
  pid_t pid = ::fork();
  // The child leaves through _exit, which runs no exit handlers or destructors, so it neither
  // repeats the test program's shutdown nor removes the scratch directory the parent still uses.
  // The alarm kills it after ten seconds if the reader blocks.
  if (pid == 0) {
    ::alarm(10);
    auto table = std::make_unique<MemberTable>();
    ::_exit(reader(dosPath, *table) + 10);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by the alarm did not exit normally and gives -1. Otherwise the 10 added in the
  // child keeps small negative results readable, as an exit code has only eight bits: -1 arrives
  // as 9 and not as 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ModernArchives, OnlyRegularFilesAreRead) {
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a reader
  // that opens it without looking at its type would hang.
  const std::string fifo = (dir.path() / "pipe.lzh").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir.path() / "folder.zip");
  for (const std::string& host : {fifo, (dir.path() / "folder.zip").string(), std::string("/dev/null")}) {
    SCOPED_TRACE(host);
    const std::string dosPath = DosPath(host);
    for (auto reader : {ReadLzhDirectory, ReadZipDirectory, ReadArcDirectory})
      EXPECT_EQ(ReadInChild(reader, dosPath), 10 + kReadNotOpened);
    // timeout ends a hanging program with status 124, so the check for 0 also shows that it
    // finished by itself.
    RunResult r = RunCommand("timeout 10 " + CatalogBinary() + " " + Quote(host));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "count=-1 size=0 error=-\n");
  }
}

TEST_F(ModernArchives, TerminationEndsAReadAtOnce) {
  Bytes a;
  for (int i = 0; i < 400; ++i) a += LzhMember().name("M" + std::to_string(i)).data(std::string(100, 'x')).bytes();
  const std::string dosPath = DosPath(dir.Write("many.lzh", a));
  // The signal and its handler are confined to a child, so the test program itself is not
  // terminated.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(10);
    dos::InstallTerminationSignals();
    // Exit code 42 tells the handler's exit from a read that ran to its end, which gives 0. The
    // handler is in place before the signal is raised, and the signal is raised before the read
    // starts.
    dos::SetTerminationHandler([] { ::_exit(42); });
    ::raise(SIGTERM);
    auto table = std::make_unique<MemberTable>();
    ReadLzhDirectory(dosPath, *table);
    ::_exit(0);  // read to the end without noticing
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by SIGTERM itself or by the alarm fails here, before its exit code is looked
  // at.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

}  // namespace
}  // namespace zepra::test

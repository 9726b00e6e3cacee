// LZH (LHA/LHarc) member headers, levels 0, 1 and 2.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "catalog/archive_input.h"
#include "catalog/dos_local_time.h"
#include "catalog/readers.h"
#include "catalog/reading_frame.h"
#include "text/sjis.h"

namespace zepra {

using catalog_detail::ArchiveInput;
using catalog_detail::Le16;
using catalog_detail::Le32;

namespace {

constexpr std::size_t kBaseHeaderLen = 22;
constexpr std::size_t kOffHeaderSize = 0;   // H0 (levels 0, 1) or low byte of total size (2)
constexpr std::size_t kOffMethod = 2;       // 5 bytes, "-lh5-"
constexpr std::size_t kOffPackedSize = 7;
constexpr std::size_t kOffOriginalSize = 11;
constexpr std::size_t kOffDosTime = 15;     // levels 0, 1; level 2: Unix time stamp
constexpr std::size_t kOffDosDate = 17;
constexpr std::size_t kOffAttribute = 19;
constexpr std::size_t kOffLevel = 20;
constexpr std::size_t kOffNameLength = 21;  // levels 0, 1; level 2: low byte of the CRC

// Real headers carry a handful; a crafted chain of 3-byte headers through a
// large file ends here instead of taking seconds.
constexpr int kMaxExtHeaders = 4096;

constexpr int kExtFileName = 0x01;
constexpr int kExtDirectory = 0x02;
constexpr int kExtDosAttribute = 0x40;

// "a--w": archive, system, hidden, then 'w' or 'o' for read-only.
void SetAttributeLetters(MemberEntry& e, unsigned char attr) {
  e.methodHead[0] = (attr & 0x20) ? 'a' : '-';
  e.methodHead[1] = (attr & 0x04) ? 's' : '-';
  e.methodHead[2] = (attr & 0x02) ? 'h' : '-';
  e.methodHead[3] = (attr & 0x01) ? 'o' : 'w';
}

bool HasSjisChar(std::string_view text, char c) {
  return LastSjisChar(text, c) != std::string_view::npos;
}

// Whether a pattern match at pos is a header: a method id of the known shape
// ("-lh5-", "-lzs-", "-lhd-"), a known level, the level 0/1 checksum, and
// sizes that fit in the file. Executable stubs hold such ids in their own
// code and data (explzh's Windows stub has "-lhd-" among its strings).
// h holds the n bytes from pos on (the whole header for levels 0 and 1 when
// n is 257).
bool HeaderChecksOut(const unsigned char* h, std::size_t n, std::uint64_t pos, std::uint64_t fileSize) {
  if (n < kBaseHeaderLen) return false;
  const unsigned char id = h[kOffMethod + 3];
  if (!((id >= '0' && id <= '9') || (id >= 'a' && id <= 'z'))) return false;
  const int level = h[kOffLevel];
  const std::uint64_t packed = Le32(h + kOffPackedSize);
  if (level == 2) {
    const std::uint64_t total = Le16(h + kOffHeaderSize);
    return total >= kBaseHeaderLen + 4 && pos + total + packed <= fileSize;
  }
  if (level > 2) return false;
  const unsigned h0 = h[kOffHeaderSize];
  if (h0 < kBaseHeaderLen + h[kOffNameLength] || pos + 2 + h0 + packed > fileSize || n < h0 + 2u) return false;
  unsigned sum = 0;
  for (unsigned i = 2; i < h0 + 2u; ++i) sum += h[i];
  return (sum & 0xFF) == h[1];
}

constexpr std::size_t kLongestCheckedHeader = 2 + 255;

// The first header, after an executable stub if there is one.
bool FindFirstHeader(ArchiveInput& in) {
  unsigned char head[6] = {};
  std::size_t n = in.Read(head, sizeof head);
  std::uint64_t p = 0;
  if (n >= 2 && head[0] == 'M' && head[1] == 'Z') {
    // End of the executable image, computed in 16 bits as the DOS program
    // does; the scan below covers any stub padding.
    std::uint16_t pages = n >= 6 ? Le16(head + 4) : 0;
    std::uint16_t lastPage = n >= 4 ? Le16(head + 2) : 0;
    p = static_cast<std::uint16_t>((pages - 1) * 512 + lastPage);
  }
  // "-l?" then any byte then "-", with '?' being 'h' or 'z', and the '-' at
  // offset 2 or later: the header starts two bytes before it. Searched a
  // block at a time; a block keeps the last 4 bytes of the one before. A
  // match that does not check out is passed over; when none does, the first
  // match is taken, as a byte-by-byte scan would.
  constexpr std::size_t kBlock = 64 * 1024;
  constexpr std::size_t kTail = 4;
  std::vector<unsigned char> block(kBlock + kTail);
  std::size_t have = 0;        // bytes in block
  std::uint64_t blockStart = p;  // file offset of block[0]
  std::optional<std::uint64_t> firstMatch;
  const std::uint64_t fileSize = static_cast<std::uint64_t>(in.Size());
  std::uint64_t readAt = p;  // where the next block continues
  // The header is usually right there: a small first look stays inside the
  // input's buffer.
  std::size_t want = 512;
  while (true) {
    in.Seek(readAt);
    std::size_t got = in.Read(block.data() + have, want);
    readAt += got;
    want = kBlock;
    if (got == 0) break;
    have += got;
    for (std::size_t i = 0; i + kTail < have; ++i) {
      if (block[i] != '-' || blockStart + i < 2) continue;
      if (block[i + 1] == 'l' && (block[i + 2] == 'h' || block[i + 2] == 'z') && block[i + 4] == '-') {
        const std::uint64_t at = blockStart + i - 2;
        if (!firstMatch) firstMatch = at;
        // Checked in the block; one cut by its end is read whole.
        bool good = false;
        if (i >= 2 && have - (i - 2) >= kLongestCheckedHeader) {
          good = HeaderChecksOut(block.data() + i - 2, have - (i - 2), at, fileSize);
        } else {
          unsigned char h[kLongestCheckedHeader];
          in.Seek(at);
          good = HeaderChecksOut(h, in.Read(h, sizeof h), at, fileSize);
        }
        if (good) {
          in.Seek(at);
          return true;
        }
      }
    }
    // Keep the bytes whose pattern could still end in the next block.
    const std::size_t keep = std::min(have, kTail);
    std::memmove(block.data(), block.data() + have - keep, keep);
    blockStart += have - keep;
    have = keep;
  }
  if (!firstMatch) return false;
  in.Seek(*firstMatch);
  return true;
}

// Reads an extended header's data into keep, or skips it when keep is null.
// The whole field is kept, so a long one never overruns anything and its
// name part is still found. False when the file ends inside it.
bool ReadExtData(ArchiveInput& in, std::size_t length, std::string* keep) {
  if (keep == nullptr) {
    std::uint64_t end = in.Position() + length;
    in.Seek(end);
    return end <= static_cast<std::uint64_t>(in.Size());
  }
  keep->resize(length);
  return in.Read(keep->data(), length) == length;
}

}  // namespace

std::int16_t ReadLzhDirectory(std::string_view archivePath, MemberTable& table) {
  catalog_detail::BeginRead(table);
  ArchiveInput in(archivePath);
  if (!in.IsOpen()) return catalog_detail::NotOpened(table);
  table.archiveSize = in.Size();
  if (!FindFirstHeader(in)) return catalog_detail::FinishRead(table, 0);

  const DosTimeZone zone = CurrentDosTimeZone();
  int row = 0;
  while (row < kMaxMembers) {
    const std::uint64_t h = in.Position();
    unsigned char base[kBaseHeaderLen];
    std::size_t got = in.Read(base, sizeof base);
    if (got == 0 || base[kOffHeaderSize] == 0) break;
    if (got < sizeof base) break;  // truncated

    const unsigned char* method = base + kOffMethod;
    bool knownShape = (method[0] == '-' && method[1] == 'l' && (method[2] == 'h' || method[2] == 'z')) ||
                      method[4] == '-';
    const int level = base[kOffLevel];
    if (!knownShape || level > 2) return catalog_detail::FormatError(table, kErrorNotLzh);

    MemberEntry& e = catalog_detail::StartRow(table, row);
    e.headerStart = static_cast<std::int64_t>(h);
    const std::uint32_t packed = Le32(base + kOffPackedSize);
    FormatSize(packed, e.packedSize);
    FormatSize(Le32(base + kOffOriginalSize), e.originalSize);
    std::memcpy(e.methodTail, method, 5);
    SetAttributeLetters(e, base[kOffAttribute]);

    std::uint64_t next = 0;      // the next header
    unsigned char crc[2];        // high byte, low byte
    bool complete = true;
    if (level < 2) {
      std::string stored(base[kOffNameLength], '\0');
      if (in.Read(stored.data(), stored.size()) != stored.size()) break;
      if (HasSjisChar(stored, '\\')) e.headerOffset = static_cast<std::int64_t>(h);
      FormatDosDate(Le16(base + kOffDosDate), e.date);
      FormatDosTime(Le16(base + kOffDosTime), e.time);
      SetMemberName(e, stored, '\\');
      unsigned char crcLe[2];
      if (in.Read(crcLe, 2) != 2) break;
      crc[0] = crcLe[1];
      crc[1] = crcLe[0];
      next = h + base[kOffHeaderSize] + 2u + packed;
    } else {
      const std::uint16_t total = Le16(base + kOffHeaderSize);
      DosTm tm = DosLocalTime(Le32(base + kOffDosTime), zone);
      FormatDate(tm.year, tm.month, tm.day, e.date);
      FormatTime(tm.hour, tm.minute, tm.second, e.time);
      int high = in.Get();
      if (high < 0) break;
      crc[0] = static_cast<unsigned char>(high);
      crc[1] = base[kOffNameLength];
      next = h + total;  // the packed size follows the chain
      if (next > static_cast<std::uint64_t>(in.Size())) break;  // truncated
    }
    FormatCrc(crc, 2, e.crc);

    if (level >= 1) {
      // Operating-system id, then the chain of extended headers.
      in.Skip(1);
      std::string fileName;
      unsigned char sizeBytes[2];
      for (int count = 0; count < kMaxExtHeaders; ++count) {
        if (in.Read(sizeBytes, 2) != 2) {
          complete = false;
          break;
        }
        const std::uint16_t size = Le16(sizeBytes);
        if (size == 0) break;
        // The chain is walked by its own sizes: some archivers state a total
        // header size short of it. A size too small for its own fields ends
        // it; the end of the file is met by the reads.
        if (size < 3) break;
        const int type = in.Get();
        const std::size_t dataLength = size - 3u;
        std::string data;
        bool kept = type == kExtFileName || type == kExtDosAttribute;
        if (type < 0 || !ReadExtData(in, dataLength, kept ? &data : nullptr)) {
          complete = false;
          break;
        }
        if (type == kExtFileName) fileName = data;
        else if (type == kExtDirectory) e.headerOffset = static_cast<std::int64_t>(h);
        else if (type == kExtDosAttribute && !data.empty())
          SetAttributeLetters(e, static_cast<unsigned char>(data[0]));
      }
      if (level == 2) {
        if (HasSjisChar(fileName, '\\')) e.headerOffset = static_cast<std::int64_t>(h);
        SetMemberName(e, fileName, '\\');
        // The data follows the chain where the stated total falls short.
        next = std::max(next, in.Position()) + packed;
      }
    }
    if (!complete) break;  // the file ends inside the header

    ++row;
    in.Seek(next);
  }
  return catalog_detail::FinishRead(table, row);
}

namespace {

struct LzhStoredPath {
  std::string directory;  // ending in '\\', or empty
  std::string leaf;       // the name after the directory, as stored
};

// Re-reads the header at offset. Levels 1 and 2 may carry the directory in
// the name as well as in a directory header (LH/2 writes level 1 names as
// EAS\HELLO.TXT); the member's path is the directory header's text followed
// by the name's.
bool ReadStoredPath(ArchiveInput& in, std::int64_t offset, LzhStoredPath& out) {
  if (!in.IsOpen() || offset < 0) return false;
  in.Seek(static_cast<std::uint64_t>(offset));
  unsigned char base[kBaseHeaderLen];
  if (in.Read(base, sizeof base) != sizeof base) return false;
  const int level = base[kOffLevel];
  std::string name;
  if (level < 2) {
    name.resize(base[kOffNameLength]);
    if (in.Read(name.data(), name.size()) != name.size()) return false;
    if (level == 1) in.Skip(2);  // CRC
  } else if (level == 2) {
    in.Skip(1);  // high byte of the CRC
  } else {
    return false;
  }
  std::string dirHeader;
  if (level >= 1) {
    in.Skip(1);  // operating-system id
    unsigned char sizeBytes[2];
    for (int count = 0; count < kMaxExtHeaders; ++count) {
      if (in.Read(sizeBytes, 2) != 2) return false;
      const std::uint16_t size = Le16(sizeBytes);
      if (size < 3) break;
      const int type = in.Get();
      if (type == kExtDirectory) {
        dirHeader.resize(size - 3u);
        if (in.Read(dirHeader.data(), dirHeader.size()) != dirHeader.size()) return false;
        // Components end in FFh; the closing one becomes the trailing '\\'.
        // A field written without it keeps its last byte, which is part of
        // the last component.
        if (!dirHeader.empty() && dirHeader.back() == '\xFF') dirHeader.pop_back();
        dirHeader += '\\';
        for (char& c : dirHeader)
          if (c == '\xFF') c = '\\';
      } else if (type == kExtFileName && level == 2) {
        name.resize(size - 3u);
        if (in.Read(name.data(), name.size()) != name.size()) return false;
      } else {
        in.Skip(size - 3u);
      }
    }
  }
  const std::size_t cut = LastSjisChar(name, '\\');
  const std::size_t leafAt = cut == std::string::npos ? 0 : cut + 1;
  out.directory = dirHeader + name.substr(0, leafAt);
  out.leaf = name.substr(leafAt);
  // The listed name ends at a NUL of its own; so does the full one.
  out.leaf.resize(std::strlen(out.leaf.c_str()));
  return true;
}

}  // namespace

std::string LzhMemberDirectory(int index, std::string_view archivePath, const MemberTable& table) {
  if (index < 0 || index >= kMaxMembers) return {};
  const std::int64_t offset = table.entries[static_cast<std::size_t>(index)].headerOffset;
  if (offset < 0) return {};
  ArchiveInput in(archivePath, catalog_detail::kSmallBuffer);
  return catalog_detail::LzhDirectoryAt(in, offset);
}

std::string catalog_detail::LzhDirectoryAt(ArchiveInput& in, std::int64_t offset) {
  LzhStoredPath path;
  return ReadStoredPath(in, offset, path) ? path.directory : std::string();
}

std::string catalog_detail::LzhLeafNameAt(ArchiveInput& in, std::int64_t offset) {
  LzhStoredPath path;
  return ReadStoredPath(in, offset, path) ? path.leaf : std::string();
}

}  // namespace zepra

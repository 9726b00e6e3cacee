// LZH (LHA/LHarc) member headers, levels 0, 1 and 2.
#include <algorithm>
#include <cstring>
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
  // block at a time; a block keeps the last 4 bytes of the one before. The
  // result is the one of a byte-by-byte scan.
  constexpr std::size_t kBlock = 64 * 1024;
  constexpr std::size_t kTail = 4;
  std::vector<unsigned char> block(kBlock + kTail);
  std::size_t have = 0;        // bytes in block
  std::uint64_t blockStart = p;  // file offset of block[0]
  in.Seek(p);
  // The header is usually right there: a small first look stays inside the
  // input's buffer.
  std::size_t want = 512;
  while (true) {
    std::size_t got = in.Read(block.data() + have, want);
    want = kBlock;
    if (got == 0) return false;
    have += got;
    for (std::size_t i = 0; i + kTail < have; ++i) {
      if (block[i] != '-' || blockStart + i < 2) continue;
      if (block[i + 1] == 'l' && (block[i + 2] == 'h' || block[i + 2] == 'z') && block[i + 4] == '-') {
        in.Seek(blockStart + i - 2);
        return true;
      }
    }
    // Keep the bytes whose pattern could still end in the next block.
    const std::size_t keep = std::min(have, kTail);
    std::memmove(block.data(), block.data() + have - keep, keep);
    blockStart += have - keep;
    have = keep;
  }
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
  table.archiveSize = static_cast<std::int32_t>(in.Size());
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
    const std::uint32_t packed = Le32(base + kOffPackedSize);
    FormatSize(packed, e.packedSize);
    FormatSize(Le32(base + kOffOriginalSize), e.originalSize);
    std::memcpy(e.methodTail, method, 5);
    SetAttributeLetters(e, base[kOffAttribute]);

    std::uint64_t next = 0;      // the next header
    std::uint64_t headerEnd = 0; // where extended headers must end
    unsigned char crc[2];        // high byte, low byte
    bool complete = true;
    if (level < 2) {
      std::string stored(base[kOffNameLength], '\0');
      if (in.Read(stored.data(), stored.size()) != stored.size()) break;
      if (HasSjisChar(stored, '\\')) e.headerOffset = static_cast<std::int32_t>(h);
      FormatDosDate(Le16(base + kOffDosDate), e.date);
      FormatDosTime(Le16(base + kOffDosTime), e.time);
      SetMemberName(e, stored, '\\');
      unsigned char crcLe[2];
      if (in.Read(crcLe, 2) != 2) break;
      crc[0] = crcLe[1];
      crc[1] = crcLe[0];
      next = h + base[kOffHeaderSize] + 2u + packed;
      headerEnd = next;
    } else {
      const std::uint16_t total = Le16(base + kOffHeaderSize);
      DosTm tm = DosLocalTime(Le32(base + kOffDosTime), zone);
      FormatDate(tm.year, tm.month, tm.day, e.date);
      FormatTime(tm.hour, tm.minute, tm.second, e.time);
      int high = in.Get();
      if (high < 0) break;
      crc[0] = static_cast<unsigned char>(high);
      crc[1] = base[kOffNameLength];
      next = h + total + packed;
      headerEnd = h + total;
      if (headerEnd > static_cast<std::uint64_t>(in.Size())) break;  // truncated
    }
    FormatCrc(crc, 2, e.crc);

    if (level >= 1) {
      // Operating-system id, then the chain of extended headers.
      in.Skip(1);
      std::string fileName;
      unsigned char sizeBytes[2];
      while (true) {
        if (in.Read(sizeBytes, 2) != 2) {
          complete = false;
          break;
        }
        const std::uint16_t size = Le16(sizeBytes);
        if (size == 0) break;
        // A size too small for its own fields, or one running past the
        // header, ends the chain.
        if (size < 3 || in.Position() + size > headerEnd) break;
        const int type = in.Get();
        const std::size_t dataLength = size - 3u;
        std::string data;
        bool kept = type == kExtFileName || type == kExtDosAttribute;
        if (type < 0 || !ReadExtData(in, dataLength, kept ? &data : nullptr)) {
          complete = false;
          break;
        }
        if (type == kExtFileName) fileName = data;
        else if (type == kExtDirectory) e.headerOffset = static_cast<std::int32_t>(h);
        else if (type == kExtDosAttribute && !data.empty())
          SetAttributeLetters(e, static_cast<unsigned char>(data[0]));
      }
      if (level == 2) {
        if (HasSjisChar(fileName, '\\')) e.headerOffset = static_cast<std::int32_t>(h);
        SetMemberName(e, fileName, '\\');
      }
    }
    if (!complete) break;  // the file ends inside the header

    ++row;
    in.Seek(next);
  }
  return catalog_detail::FinishRead(table, row);
}

// The directory part of a stored name, with its '\\', or empty.
std::string NameDirectory(std::string_view stored) {
  std::size_t cut = LastSjisChar(stored, '\\');
  return cut == std::string_view::npos ? std::string() : std::string(stored.substr(0, cut + 1));
}

std::string LzhMemberDirectory(int index, std::string_view archivePath, const MemberTable& table) {
  if (index < 0 || index >= kMaxMembers) return {};
  const std::int32_t offset = table.entries[static_cast<std::size_t>(index)].headerOffset;
  if (offset < 0) return {};
  ArchiveInput in(archivePath, catalog_detail::kSmallBuffer);
  return catalog_detail::LzhDirectoryAt(in, offset);
}

std::string catalog_detail::LzhDirectoryAt(ArchiveInput& in, std::int32_t offset) {
  if (!in.IsOpen() || offset < 0) return {};
  in.Seek(static_cast<std::uint64_t>(offset));
  unsigned char base[kBaseHeaderLen];
  if (in.Read(base, sizeof base) != sizeof base) return {};
  const int level = base[kOffLevel];
  // Levels 1 and 2 may carry the directory in the name as well as in a
  // directory header (LH/2 writes level 1 names as EAS\HELLO.TXT); the
  // member's path is the directory header's text followed by the name's.
  std::string nameDir;
  std::uint64_t headerEnd = 0;
  if (level < 2) {
    std::string stored(base[kOffNameLength], '\0');
    if (in.Read(stored.data(), stored.size()) != stored.size()) return {};
    nameDir = NameDirectory(stored);
    if (level == 0) return nameDir;
    in.Skip(2);  // CRC
    headerEnd = static_cast<std::uint64_t>(offset) + base[kOffHeaderSize] + 2u +
                Le32(base + kOffPackedSize);
  } else if (level == 2) {
    in.Skip(1);  // high byte of the CRC
    headerEnd = static_cast<std::uint64_t>(offset) + Le16(base + kOffHeaderSize);
  } else {
    return {};
  }
  in.Skip(1);  // operating-system id
  std::string dirHeader;
  unsigned char sizeBytes[2];
  while (true) {
    if (in.Read(sizeBytes, 2) != 2) return {};
    const std::uint16_t size = Le16(sizeBytes);
    if (size < 3 || in.Position() + size > headerEnd) break;
    const int type = in.Get();
    if (type == kExtDirectory) {
      dirHeader.resize(size - 3u);
      if (in.Read(dirHeader.data(), dirHeader.size()) != dirHeader.size()) return {};
      // Components end in FFh; the closing one becomes the trailing '\\'.
      // A field written without it keeps its last byte, which is part of
      // the last component.
      if (!dirHeader.empty() && dirHeader.back() == '\xFF') dirHeader.pop_back();
      dirHeader += '\\';
      for (char& c : dirHeader)
        if (c == '\xFF') c = '\\';
    } else if (type == kExtFileName && level == 2) {
      std::string name(size - 3u, '\0');
      if (in.Read(name.data(), name.size()) != name.size()) return {};
      nameDir = NameDirectory(name);
    } else {
      in.Skip(size - 3u);
    }
  }
  return dirHeader + nameDir;
}

}  // namespace zepra

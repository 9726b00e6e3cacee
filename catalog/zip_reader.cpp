// ZIP local file headers, walked from the start of the file. The central
// directory is read only when a local header cannot give a member's sizes
// and CRC (data descriptors, ZIP64).
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/archive_input.h"
#include "catalog/readers.h"
#include "catalog/reading_frame.h"
#include "text/crc.h"
#include "platform/dos_path.h"
#include "text/sjis.h"

namespace zepra {

using catalog_detail::ArchiveInput;
using catalog_detail::Le16;
using catalog_detail::Le32;
using catalog_detail::Le64;

namespace {

constexpr std::size_t kLocalHeaderLen = 30;
constexpr std::size_t kOffType = 2;            // 03 04 local, 01 02 central, 05 06 end
constexpr std::size_t kOffFlags = 6;
constexpr std::size_t kOffMethod = 8;
constexpr std::size_t kOffDosTime = 10;
constexpr std::size_t kOffDosDate = 12;
constexpr std::size_t kOffCrc = 14;
constexpr std::size_t kOffPackedSize = 18;
constexpr std::size_t kOffOriginalSize = 22;
constexpr std::size_t kOffNameLength = 26;
constexpr std::size_t kOffExtraLength = 28;
// Record 0 without "PK" is taken for a 128-byte prefix.
constexpr std::uint64_t kPrefixedStart = 128;

constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;
constexpr std::uint16_t kExtraZip64 = 0x0001;
constexpr std::uint16_t kExtraUnicodePath = 0x7075;

constexpr char kMethodNames[][10] = {
    "Stored   ", "Shrunk   ", "Reduce1  ", "Reduce2  ", "Reduce3  ",
    "Reduce4  ", "Implode  ", "Token    ", "Deflate  ",
};
constexpr char kUnknownMethod[10] = "Unknown  ";

bool IsPk(const unsigned char* h) { return h[0] == 'P' && h[1] == 'K'; }
bool IsRecord(const unsigned char* h, int a, int b) { return IsPk(h) && h[2] == a && h[3] == b; }

// The central directory and the records after it (ZIP64 end record and
// locator, end record) end the local headers.
bool EndsReading(const unsigned char* h) {
  const unsigned char a = h[kOffType], b = h[kOffType + 1];
  return (a == 0x01 && b == 0x02) || (a == 0x05 && b == 0x06) || (a == 0x06 && b == 0x06) ||
         (a == 0x06 && b == 0x07);
}


// The data of the first extra field with this id, if any.
std::optional<std::string_view> FindExtra(std::string_view extra, std::uint16_t id) {
  while (extra.size() >= 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
    const std::uint16_t fieldId = Le16(p);
    const std::size_t length = Le16(p + 2);
    if (length > extra.size() - 4) break;
    if (fieldId == id) return extra.substr(4, length);
    extra.remove_prefix(4 + length);
  }
  return std::nullopt;
}

// The name the list shows and the command lines use: UTF-8 names (flag bit
// 11, or an Info-ZIP Unicode Path field whose CRC matches the stored name)
// in code page 932; any other name as stored.
std::string ListedName(std::uint16_t flags, const std::string& stored, std::string_view extra) {
  if (flags & kFlagUtf8) return dos::Cp932FromUnicodeName(stored);
  if (auto field = FindExtra(extra, kExtraUnicodePath); field && field->size() >= 5 && (*field)[0] == 1) {
    const auto* p = reinterpret_cast<const unsigned char*>(field->data());
    if (Le32(p + 1) == Crc32(stored)) return dos::Cp932FromUnicodeName(field->substr(5));
  }
  return stored;
}

struct LocalHeader {
  unsigned char head[kLocalHeaderLen];
  std::string name;   // as stored
  std::string extra;
};

// The name and extra field after the 30 bytes already in h.head. The name
// is taken at its full stored length (16 bits), so a long one neither
// misplaces the next header nor overruns a buffer.
bool ReadNameAndExtra(ArchiveInput& in, LocalHeader& h) {
  h.name.resize(Le16(h.head + kOffNameLength));
  if (in.Read(h.name.data(), h.name.size()) != h.name.size()) return false;
  h.extra.resize(Le16(h.head + kOffExtraLength));
  return in.Read(h.extra.data(), h.extra.size()) == h.extra.size();
}

bool ReadLocalHeader(ArchiveInput& in, std::int64_t offset, LocalHeader& h) {
  if (!in.IsOpen() || offset < 0) return false;
  in.Seek(static_cast<std::uint64_t>(offset));
  return in.Read(h.head, sizeof h.head) == sizeof h.head && ReadNameAndExtra(in, h);
}

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

struct MemberFacts {
  std::uint32_t crc = 0;
  std::uint64_t packed = 0;
  std::uint64_t original = 0;
};

// One member as the central directory describes it.
struct CentralEntry {
  std::uint64_t localOffset;  // in the file, after any prefix
  MemberFacts facts;
};

// The central directory, read once when first needed.
class CentralDirectory {
 public:
  explicit CentralDirectory(ArchiveInput& in) : in_(in) {}

  const CentralEntry* Find(std::uint64_t localOffset) {
    Load();
    auto it = std::lower_bound(entries_.begin(), entries_.end(), localOffset,
                               [](const CentralEntry& e, std::uint64_t o) { return e.localOffset < o; });
    return it != entries_.end() && it->localOffset == localOffset ? &*it : nullptr;
  }
  // The next member's local header after this one, if the directory knows it.
  std::optional<std::uint64_t> NextAfter(std::uint64_t localOffset) {
    Load();
    auto it = std::upper_bound(entries_.begin(), entries_.end(), localOffset,
                               [](std::uint64_t o, const CentralEntry& e) { return o < e.localOffset; });
    if (it == entries_.end()) return std::nullopt;
    return it->localOffset;
  }

 private:
  void Load();
  bool ReadAt(std::uint64_t at, void* out, std::size_t n) {
    in_.Seek(at);
    return in_.Read(out, n) == n;
  }

  ArchiveInput& in_;
  bool loaded_ = false;
  std::vector<CentralEntry> entries_;
};

void CentralDirectory::Load() {
  if (loaded_) return;
  loaded_ = true;
  const std::uint64_t resume = in_.Position();
  const std::uint64_t size = static_cast<std::uint64_t>(in_.Size());
  constexpr std::size_t kEndLen = 22, kLocatorLen = 20, kZip64EndLen = 56, kCentralLen = 46;
  // The end record is within the last 22 + 65535 bytes (its comment).
  const std::uint64_t tailStart = size > kEndLen + 0xFFFF ? size - kEndLen - 0xFFFF : 0;
  std::vector<unsigned char> tail(static_cast<std::size_t>(size - tailStart));
  if (tail.size() < kEndLen || !ReadAt(tailStart, tail.data(), tail.size())) {
    in_.Seek(resume);
    return;
  }
  std::optional<std::uint64_t> endAt;
  for (std::size_t i = tail.size() - kEndLen + 1; i-- > 0;) {
    if (IsRecord(&tail[i], 5, 6)) {
      endAt = tailStart + i;
      break;
    }
  }
  if (!endAt) {
    in_.Seek(resume);
    return;
  }
  const unsigned char* end = &tail[static_cast<std::size_t>(*endAt - tailStart)];
  std::uint64_t count = Le16(end + 10), dirSize = Le32(end + 12), dirOffset = Le32(end + 16);
  std::uint64_t dirEnd = *endAt;
  unsigned char locator[kLocatorLen], z64[kZip64EndLen];
  if (*endAt >= kLocatorLen && ReadAt(*endAt - kLocatorLen, locator, sizeof locator) && IsRecord(locator, 6, 7)) {
    // The ZIP64 end record sits just before the locator; its stated offset
    // may not count a prefix.
    const std::uint64_t stated = Le64(locator + 8);
    for (std::uint64_t at : {stated, *endAt - kLocatorLen - kZip64EndLen}) {
      if (at + kZip64EndLen <= size && ReadAt(at, z64, sizeof z64) && IsRecord(z64, 6, 6)) {
        count = Le64(z64 + 32);
        dirSize = Le64(z64 + 40);
        dirOffset = Le64(z64 + 48);
        dirEnd = at;
        break;
      }
    }
  }
  // Offsets count from the start of the ZIP data; a prefix (a
  // self-extractor's stub) shifts them all by the same amount.
  // zip -fz writing to a pipe leaves the ZIP64 marker as the offset, with
  // no ZIP64 end record: the directory is where its size places it.
  std::uint64_t dirStart = dirOffset;
  std::uint64_t shift = 0;
  unsigned char probe[4];
  if (dirSize <= dirEnd && ReadAt(dirEnd - dirSize, probe, 4) && IsRecord(probe, 1, 2)) {
    dirStart = dirEnd - dirSize;
    shift = dirOffset < dirStart && dirOffset != kZip64Marker ? dirStart - dirOffset : 0;
  } else if (!(ReadAt(dirOffset, probe, 4) && IsRecord(probe, 1, 2))) {
    in_.Seek(resume);
    return;
  }

  std::uint64_t at = dirStart;
  std::string extra;
  // Far more than a listing of 512 rows needs; a crafted count cannot make
  // the table take the memory of a huge file.
  constexpr std::uint64_t kMaxEntries = 1u << 20;
  count = std::min(count, kMaxEntries);
  for (std::uint64_t i = 0; i < count && at + kCentralLen <= dirEnd; ++i) {
    unsigned char c[kCentralLen];
    if (!ReadAt(at, c, sizeof c) || !IsRecord(c, 1, 2)) break;
    const std::size_t nameLength = Le16(c + 28), extraLength = Le16(c + 30), commentLength = Le16(c + 32);
    CentralEntry e{};
    e.facts.crc = Le32(c + 16);
    e.facts.packed = Le32(c + 20);
    e.facts.original = Le32(c + 24);
    std::uint64_t offset = Le32(c + 42);
    extra.resize(extraLength);
    in_.Skip(nameLength);
    if (in_.Read(extra.data(), extra.size()) != extra.size()) break;
    if (auto z = FindExtra(extra, kExtraZip64)) {
      // Only the fields whose 32-bit value is the marker, in this order.
      const auto* p = reinterpret_cast<const unsigned char*>(z->data());
      std::size_t left = z->size();
      for (std::uint64_t* field : {&e.facts.original, &e.facts.packed, &offset}) {
        if (*field != kZip64Marker) continue;
        if (left < 8) break;
        *field = Le64(p);
        p += 8;
        left -= 8;
      }
    }
    e.localOffset = SaturatingAdd(offset, shift);
    entries_.push_back(e);
    at += kCentralLen + nameLength + extraLength + commentLength;
  }
  std::sort(entries_.begin(), entries_.end(),
            [](const CentralEntry& a, const CentralEntry& b) { return a.localOffset < b.localOffset; });
  in_.Seek(resume);
}

// Sizes from a local ZIP64 field, which holds both when either is marked.
bool ApplyLocalZip64(const LocalHeader& h, MemberFacts& f) {
  auto z = FindExtra(h.extra, kExtraZip64);
  if (!z) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(z->data());
  const bool markedOriginal = f.original == kZip64Marker, markedPacked = f.packed == kZip64Marker;
  if (z->size() >= 16) {
    if (markedOriginal) f.original = Le64(p);
    if (markedPacked) f.packed = Le64(p + 8);
  } else if (z->size() >= 8) {
    if (markedOriginal) f.original = Le64(p);
    else if (markedPacked) f.packed = Le64(p);
  }
  return true;
}

// Where a data descriptor after the data at dataEnd ends: with or without
// its signature, sizes of 4 or 8 bytes. None when a record follows at once.
std::uint64_t DescriptorEnd(ArchiveInput& in, std::uint64_t dataEnd, bool wide) {
  unsigned char sig[4] = {};
  in.Seek(dataEnd);
  if (in.Read(sig, 4) != 4) return dataEnd;
  const std::uint64_t body = wide ? 20 : 12;
  if (IsRecord(sig, 7, 8)) return dataEnd + 4 + body;
  if (IsRecord(sig, 3, 4) || IsRecord(sig, 1, 2) || IsRecord(sig, 5, 6) || IsRecord(sig, 6, 6)) return dataEnd;
  return dataEnd + body;
}

}  // namespace

std::int16_t ReadZipDirectory(std::string_view archivePath, MemberTable& table) {
  catalog_detail::BeginRead(table);
  ArchiveInput in(archivePath);
  if (!in.IsOpen()) return catalog_detail::NotOpened(table);
  table.archiveSize = in.Size();

  CentralDirectory central(in);
  int row = 0;
  LocalHeader h;
  for (int record = 0; row < kMaxMembers; ++record) {
    const std::uint64_t at = in.Position();
    std::memset(h.head, 0, sizeof h.head);
    std::size_t got = in.Read(h.head, sizeof h.head);
    if (got == 0) break;
    if (!IsPk(h.head) && record == 0) {
      in.Seek(at + kPrefixedStart);
      continue;
    }
    if (!IsPk(h.head)) return catalog_detail::FormatError(table, kErrorNotZip);
    if (EndsReading(h.head)) break;
    if (got < sizeof h.head) break;  // truncated
    if (!ReadNameAndExtra(in, h)) break;
    const std::uint64_t dataStart = in.Position();

    const std::uint16_t flags = Le16(h.head + kOffFlags);
    MemberFacts facts{Le32(h.head + kOffCrc), Le32(h.head + kOffPackedSize), Le32(h.head + kOffOriginalSize)};
    const bool wide = ApplyLocalZip64(h, facts);
    const bool descriptor = (flags & kFlagDataDescriptor) != 0;
    // With a data descriptor the local header's CRC and sizes are zero; a
    // marked size without its ZIP64 field is unknown too.
    const CentralEntry* known = nullptr;
    if (descriptor || facts.packed == kZip64Marker || facts.original == kZip64Marker) {
      known = central.Find(at);
      if (known) facts = known->facts;
    }
    const std::uint64_t dataEnd = SaturatingAdd(dataStart, facts.packed);
    // Where the next header is: after the data, and after its descriptor.
    // A described member of unknown size ends the walk after its row.
    std::uint64_t next = dataEnd;
    bool last = false;
    if (descriptor) {
      if (known || facts.packed != 0) {
        next = DescriptorEnd(in, dataEnd, wide || facts.packed > UINT32_MAX || facts.original > UINT32_MAX);
        unsigned char probe[2] = {};
        in.Seek(next);
        if (known && !(in.Read(probe, 2) == 2 && IsPk(probe))) {
          if (auto after = central.NextAfter(at)) next = *after;
        }
      } else {
        last = true;
      }
    }
    if (next <= at) last = true;  // never back to this header or before

    const std::string name = ListedName(flags, h.name, h.extra);
    const bool localHeader = IsRecord(h.head, 3, 4);
    if (!(localHeader && !name.empty() && name.back() == '/')) {  // a directory entry makes no row
      MemberEntry& e = catalog_detail::StartRow(table, row);
      FormatDosDate(Le16(h.head + kOffDosDate), e.date);
      FormatDosTime(Le16(h.head + kOffDosTime), e.time);
      FormatSize(facts.packed, e.packedSize);
      FormatSize(facts.original, e.originalSize);
      e.headerStart = static_cast<std::int64_t>(at);
      if (LastSjisChar(name, '/') != std::string::npos) e.headerOffset = static_cast<std::int64_t>(at);
      SetMemberName(e, name, '/');
      const unsigned method = h.head[kOffMethod];
      catalog_detail::SetMethod(e, method < std::size(kMethodNames) ? kMethodNames[method] : kUnknownMethod);
      const unsigned char crc[4] = {static_cast<unsigned char>(facts.crc >> 24),
                                    static_cast<unsigned char>(facts.crc >> 16),
                                    static_cast<unsigned char>(facts.crc >> 8), static_cast<unsigned char>(facts.crc)};
      FormatCrc(crc, 4, e.crc);
      ++row;
    }
    if (last) break;
    in.Seek(next);
  }
  return catalog_detail::FinishRead(table, row);
}

std::string ZipMemberDirectory(int index, std::string_view archivePath, const MemberTable& table) {
  if (index < 0 || index >= kMaxMembers) return {};
  const std::int64_t offset = table.entries[static_cast<std::size_t>(index)].headerOffset;
  if (offset < 0) return {};
  ArchiveInput in(archivePath, catalog_detail::kSmallBuffer);
  return catalog_detail::ZipDirectoryAt(in, offset);
}

std::string catalog_detail::ZipDirectoryAt(ArchiveInput& in, std::int64_t offset) {
  LocalHeader h;
  if (!ReadLocalHeader(in, offset, h)) return {};
  const std::string name = ListedName(Le16(h.head + kOffFlags), h.name, h.extra);
  std::size_t cut = LastSjisChar(name, '/');
  if (cut == std::string::npos) return {};
  std::string dir = name.substr(0, cut) + '\\';
  for (char& c : dir)
    if (c == '/') c = '\\';
  return dir;
}

std::string catalog_detail::ZipLeafNameAt(ArchiveInput& in, std::int64_t offset) {
  LocalHeader h;
  if (!ReadLocalHeader(in, offset, h)) return {};
  std::string name = ListedName(Le16(h.head + kOffFlags), h.name, h.extra);
  std::size_t cut = LastSjisChar(name, '/');
  if (cut != std::string::npos) name.erase(0, cut + 1);
  name.resize(std::strlen(name.c_str()));  // as the listed name, up to a NUL
  return name;
}

}  // namespace zepra

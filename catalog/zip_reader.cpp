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
#include "formats/zip_records.h"
#include "platform/dos_path.h"
#include "text/sjis.h"

namespace zepra {

using catalog_detail::ArchiveInput;

namespace {

// Record 0 without "PK" is taken for a 128-byte prefix.
constexpr std::uint64_t kPrefixedStart = 128;

constexpr char kMethodNames[][10] = {
    "Stored   ", "Shrunk   ", "Reduce1  ", "Reduce2  ", "Reduce3  ",
    "Reduce4  ", "Implode  ", "Token    ", "Deflate  ",
};
constexpr char kUnknownMethod[10] = "Unknown  ";

using zip::IsPk;
using zip::IsRecord;

// The central directory and the records after it (ZIP64 end record and
// locator, end record) end the local headers.
bool EndsReading(const unsigned char* h) {
  const unsigned char a = h[zip::kOffType], b = h[zip::kOffType + 1];
  return (a == 0x01 && b == 0x02) || (a == 0x05 && b == 0x06) || (a == 0x06 && b == 0x06) ||
         (a == 0x06 && b == 0x07);
}


// The name the list shows and the command lines use: UTF-8 names (flag bit
// 11, or an Info-ZIP Unicode Path field whose CRC matches the stored name)
// in code page 932; any other name as stored.
std::string ListedName(std::uint16_t flags, const std::string& stored, std::string_view extra) {
  if (auto utf8 = zip::Utf8Name(flags, stored, extra)) return dos::Cp932FromUnicodeName(*utf8);
  return stored;
}

bool ReadLocalHeader(ArchiveInput& in, std::int64_t offset, zip::LocalHeader& h) {
  if (!in.IsOpen() || offset < 0) return false;
  return zip::ReadLocalHeader(in, static_cast<std::uint64_t>(offset), h);
}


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
  ArchiveInput& in_;
  bool loaded_ = false;
  std::vector<CentralEntry> entries_;
};

void CentralDirectory::Load() {
  if (loaded_) return;
  loaded_ = true;
  const std::uint64_t resume = in_.Position();
  const std::optional<zip::DirectoryPlace> place = zip::LocateDirectory(in_);
  if (!place) {
    in_.Seek(resume);
    return;
  }
  std::uint64_t at = place->start;
  // Far more than a listing of 9,999 rows needs; a crafted count cannot make
  // the table take the memory of a huge file.
  constexpr std::uint64_t kMaxEntries = 1u << 20;
  const std::uint64_t count = std::min(place->count, kMaxEntries);
  zip::CentralEntry c;
  for (std::uint64_t i = 0; i < count && at + zip::kCentralLength <= place->end; ++i) {
    if (!zip::ReadCentralEntry(in_, at, c)) break;
    CentralEntry e{};
    e.facts = {c.crc, c.packed, c.original};
    e.localOffset = SaturatingAdd(c.localOffset, place->shift);
    entries_.push_back(e);
    at += c.Length();
  }
  std::sort(entries_.begin(), entries_.end(),
            [](const CentralEntry& a, const CentralEntry& b) { return a.localOffset < b.localOffset; });
  in_.Seek(resume);
}

// Where a data descriptor after the data at dataEnd ends: with or without
// its signature, sizes of 4 or 8 bytes. None when a record follows at once.
std::uint64_t DescriptorEnd(ArchiveInput& in, std::uint64_t dataEnd, bool wide) {
  unsigned char sig[4] = {};
  in.Seek(dataEnd);
  if (in.Read(sig, 4) != 4) return dataEnd;
  const std::uint64_t body = wide ? zip::kDescriptorBody64 : zip::kDescriptorBody;
  if (zip::IsDescriptor(sig)) return dataEnd + 4 + body;
  if (zip::IsLocal(sig) || zip::IsCentral(sig) || zip::IsEnd(sig) || zip::IsZip64End(sig)) return dataEnd;
  return dataEnd + body;
}

}  // namespace

std::int16_t ReadZipDirectory(std::string_view archivePath, MemberTable& table) {
  catalog_detail::BeginRead(table);
  ArchiveInput in(archivePath);
  if (!in.IsOpen()) return catalog_detail::NotOpened(table);
  table.archiveSize = static_cast<std::int64_t>(in.Size());

  CentralDirectory central(in);
  std::int64_t row = 0;
  zip::LocalHeader h;
  for (int record = 0;; ++record) {
    const std::uint64_t at = in.Position();
    std::memset(h.fixed, 0, sizeof h.fixed);
    h.at = at;
    std::size_t got = in.Read(h.fixed, sizeof h.fixed);
    if (got == 0) break;
    if (!IsPk(h.fixed) && record == 0) {
      in.Seek(at + kPrefixedStart);
      continue;
    }
    if (!IsPk(h.fixed)) return catalog_detail::FormatError(table, kErrorNotZip, row);
    if (EndsReading(h.fixed)) break;
    if (got < sizeof h.fixed) break;  // truncated
    if (!zip::ReadLocalRest(in, h)) break;
    const std::uint64_t dataStart = h.DataStart();

    const std::uint16_t flags = h.flags;
    MemberFacts facts{h.crc, h.packed, h.original};
    const bool wide = h.hasZip64;
    const bool descriptor = (flags & zip::kFlagDataDescriptor) != 0;
    // With a data descriptor the local header's CRC and sizes are zero; a
    // marked size without its ZIP64 field is unknown too.
    const CentralEntry* known = nullptr;
    if (descriptor || facts.packed == zip::kMarker32 || facts.original == zip::kMarker32) {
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
    const bool localHeader = zip::IsLocal(h.fixed);
    if (!(localHeader && !name.empty() && name.back() == '/')) {  // a directory entry makes no row
      MemberEntry& e = catalog_detail::StartRow(table, row);
      FormatDosDate(h.dosDate, e.date);
      FormatDosTime(h.dosTime, e.time);
      FormatSize(facts.packed, e.packedSize);
      FormatSize(facts.original, e.originalSize);
      e.headerStart = static_cast<std::int64_t>(at);
      if (LastSjisChar(name, '/') != std::string::npos) e.headerOffset = static_cast<std::int64_t>(at);
      SetMemberName(e, name, '/');
      const unsigned method = h.fixed[zip::kLocOffMethod];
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
  zip::LocalHeader h;
  if (!ReadLocalHeader(in, offset, h)) return {};
  const std::string name = ListedName(h.flags, h.name, h.extra);
  std::size_t cut = LastSjisChar(name, '/');
  if (cut == std::string::npos) return {};
  std::string dir = name.substr(0, cut) + '\\';
  for (char& c : dir)
    if (c == '/') c = '\\';
  return dir;
}

std::string catalog_detail::ZipLeafNameAt(ArchiveInput& in, std::int64_t offset) {
  zip::LocalHeader h;
  if (!ReadLocalHeader(in, offset, h)) return {};
  std::string name = ListedName(h.flags, h.name, h.extra);
  std::size_t cut = LastSjisChar(name, '/');
  if (cut != std::string::npos) name.erase(0, cut + 1);
  name.resize(std::strlen(name.c_str()));  // as the listed name, up to a NUL
  return name;
}

}  // namespace zepra

// ZIP local file headers, walked from the start of the file.
#include <cstring>
#include <string>

#include "catalog/archive_input.h"
#include "catalog/readers.h"
#include "catalog/reading_frame.h"
#include "text/sjis.h"

namespace zepra {

using catalog_detail::ArchiveInput;
using catalog_detail::Le16;
using catalog_detail::Le32;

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
// A flags low byte of exactly 0Ah ends the reading.
constexpr unsigned char kStopFlags = 0x0A;

constexpr char kMethodNames[][10] = {
    "Stored   ", "Shrunk   ", "Reduce1  ", "Reduce2  ", "Reduce3  ",
    "Reduce4  ", "Implode  ", "Token    ", "Deflate  ",
};
constexpr char kUnknownMethod[10] = "Unknown  ";

bool IsPk(const unsigned char* h) { return h[0] == 'P' && h[1] == 'K'; }

bool EndsReading(const unsigned char* h) {
  return (h[kOffType] == 0x01 && h[kOffType + 1] == 0x02) ||
         (h[kOffType] == 0x05 && h[kOffType + 1] == 0x06);
}

// The name is taken at its full stored length (16 bits), so a name of more
// than 255 bytes neither misplaces the next header nor overruns a buffer.
bool ReadName(ArchiveInput& in, const unsigned char* h, std::string& name) {
  name.resize(Le16(h + kOffNameLength));
  return in.Read(name.data(), name.size()) == name.size();
}

}  // namespace

std::int16_t ReadZipDirectory(std::string_view archivePath, MemberTable& table) {
  catalog_detail::BeginRead(table);
  ArchiveInput in(archivePath);
  if (!in.IsOpen()) return catalog_detail::NotOpened(table);
  table.archiveSize = static_cast<std::int32_t>(in.Size());

  int row = 0;
  std::string name;
  for (int record = 0; row < kMaxMembers; ++record) {
    const std::uint64_t h = in.Position();
    unsigned char head[kLocalHeaderLen] = {};
    std::size_t got = in.Read(head, sizeof head);
    if (got == 0) break;
    if (head[kOffFlags] == kStopFlags) break;
    if (!IsPk(head) && record == 0) {
      in.Seek(h + kPrefixedStart);
      continue;
    }
    if (!IsPk(head)) return catalog_detail::FormatError(table, kErrorNotZip);
    if (EndsReading(head)) break;
    if (got < sizeof head) break;  // truncated
    if (!ReadName(in, head, name)) break;

    const std::uint32_t packed = Le32(head + kOffPackedSize);
    const std::uint64_t skip = static_cast<std::uint64_t>(Le16(head + kOffExtraLength)) + packed;
    const bool localHeader = head[kOffType] == 0x03 && head[kOffType + 1] == 0x04;
    if (localHeader && !name.empty() && name.back() == '/') {
      in.Skip(skip);  // a directory entry makes no row
      continue;
    }

    MemberEntry& e = catalog_detail::StartRow(table, row);
    FormatDosDate(Le16(head + kOffDosDate), e.date);
    FormatDosTime(Le16(head + kOffDosTime), e.time);
    FormatSize(packed, e.packedSize);
    FormatSize(Le32(head + kOffOriginalSize), e.originalSize);
    if (LastSjisChar(name, '/') != std::string::npos) e.headerOffset = static_cast<std::int32_t>(h);
    SetMemberName(e, name, '/');
    const unsigned method = head[kOffMethod];
    catalog_detail::SetMethod(e, method < std::size(kMethodNames) ? kMethodNames[method] : kUnknownMethod);
    const unsigned char crc[4] = {head[kOffCrc + 3], head[kOffCrc + 2], head[kOffCrc + 1], head[kOffCrc]};
    FormatCrc(crc, 4, e.crc);
    ++row;
    in.Skip(skip);
  }
  return catalog_detail::FinishRead(table, row);
}

std::string ZipMemberDirectory(int index, std::string_view archivePath, const MemberTable& table) {
  if (index < 0 || index >= kMaxMembers) return {};
  const std::int32_t offset = table.entries[static_cast<std::size_t>(index)].headerOffset;
  if (offset < 0) return {};
  ArchiveInput in(archivePath, catalog_detail::kSmallBuffer);
  return catalog_detail::ZipDirectoryAt(in, offset);
}

std::string catalog_detail::ZipDirectoryAt(ArchiveInput& in, std::int32_t offset) {
  if (!in.IsOpen() || offset < 0) return {};
  in.Seek(static_cast<std::uint64_t>(offset));
  unsigned char head[kLocalHeaderLen];
  std::string name;
  if (in.Read(head, sizeof head) != sizeof head || !ReadName(in, head, name)) return {};
  std::size_t cut = LastSjisChar(name, '/');
  if (cut == std::string::npos) return {};
  std::string dir = name.substr(0, cut) + '\\';
  for (char& c : dir)
    if (c == '/') c = '\\';
  return dir;
}

}  // namespace zepra

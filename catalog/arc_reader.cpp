// ARC, PKARC and PKPAK member headers.
#include <algorithm>
#include <cstring>
#include <string>

#include "catalog/archive_input.h"
#include "catalog/readers.h"
#include "catalog/reading_frame.h"

namespace zepra {

using catalog_detail::ArchiveInput;
using catalog_detail::Le16;
using catalog_detail::Le32;

namespace {

constexpr std::size_t kHeaderLen = 29;  // every header, whatever its method
constexpr unsigned char kMarker = 0x1A;
constexpr std::size_t kOffMethod = 1;
constexpr std::size_t kOffName = 2;     // 13 bytes, NUL-terminated
constexpr std::size_t kNameLen = 13;
constexpr std::size_t kOffPackedSize = 15;
constexpr std::size_t kOffDosDate = 19;
constexpr std::size_t kOffDosTime = 21;
constexpr std::size_t kOffCrc = 23;
constexpr std::size_t kOffOriginalSize = 25;

const char (&MethodName(unsigned method))[10] {
  static constexpr char kStored[10] = "Stored   ";
  static constexpr char kPacked[10] = "Packed   ";
  static constexpr char kSqueezed[10] = "Squeezed ";
  static constexpr char kCrunchedLower[10] = "crunched ";
  static constexpr char kCrunched[10] = "Crunched ";
  static constexpr char kSquashed[10] = "Squashed ";
  static constexpr char kUnknown[10] = "Unknown  ";
  switch (method) {
    case 1: case 2: return kStored;
    case 3: return kPacked;
    case 4: return kSqueezed;
    case 5: case 6: case 7: return kCrunchedLower;
    case 8: return kCrunched;
    case 9: return kSquashed;
    default: return kUnknown;
  }
}

}  // namespace

std::int16_t ReadArcDirectory(std::string_view archivePath, MemberTable& table) {
  catalog_detail::BeginRead(table);
  ArchiveInput in(archivePath);
  if (!in.IsOpen()) return catalog_detail::NotOpened(table);
  table.archiveSize = in.Size();

  int row = 0;
  while (row < kMaxMembers) {
    unsigned char head[kHeaderLen] = {};
    std::size_t got = in.Read(head, sizeof head);
    if (got == 0) break;
    if (got >= 2 && head[kOffMethod] == 0) break;  // end of archive
    if (head[0] != kMarker) return catalog_detail::FormatError(table, kErrorNotArc);
    if (got < sizeof head) break;  // truncated

    MemberEntry& e = catalog_detail::StartRow(table, row);
    FormatDosDate(Le16(head + kOffDosDate), e.date);
    FormatDosTime(Le16(head + kOffDosTime), e.time);
    const std::uint32_t packed = Le32(head + kOffPackedSize);
    FormatSize(packed, e.packedSize);
    FormatSize(Le32(head + kOffOriginalSize), e.originalSize);
    const char* stored = reinterpret_cast<const char*>(head + kOffName);
    SetRowName(e, std::string_view(stored, std::find(stored, stored + kNameLen, '\0') - stored));
    catalog_detail::SetMethod(e, MethodName(head[kOffMethod]));
    const unsigned char crc[2] = {head[kOffCrc + 1], head[kOffCrc]};
    FormatCrc(crc, 2, e.crc);
    ++row;
    in.Skip(packed);
  }
  return catalog_detail::FinishRead(table, row);
}

}  // namespace zepra

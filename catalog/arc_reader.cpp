// The ARC, PKARC and PKPAK directory: the member headers
// (formats/arc_header.h) as list rows.
#include <algorithm>
#include <cstring>
#include <string>

#include "catalog/archive_input.h"
#include "catalog/readers.h"
#include "catalog/reading_frame.h"
#include "formats/arc_header.h"

namespace zepra {

using catalog_detail::ArchiveInput;

namespace {

// Each name is padded to nine characters plus the terminator, so the return type can carry one
// fixed length for all methods.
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
    // The lower-case initial is all that tells methods 5 to 7 from method 8 in the list.
    case 5: case 6: case 7: return kCrunchedLower;
    case 8: return kCrunched;
    case 9: return kSquashed;
    default: return kUnknown;
  }
}

}  // namespace

// Walks the chain of headers from offset 0, adding one row for each; only the headers are read
// here, not the members' data.
std::int16_t ReadArcDirectory(std::string_view archivePath, MemberTable& table) {
  catalog_detail::BeginRead(table);
  ArchiveInput in(archivePath);
  if (!in.IsOpen()) return catalog_detail::NotOpened(table);
  table.archiveSize = static_cast<std::int64_t>(in.Size());

  std::int64_t row = 0;
  std::uint64_t at = 0;
  arc::Header h;
  for (;;) {
    const arc::ReadStatus status = arc::ReadHeader(in, at, h);
    // Only this status is reported as a format error. Any other status but kHeader leaves the loop
    // and keeps the rows so far, so a truncated archive still lists its readable members.
    if (status == arc::ReadStatus::kNotArc) return catalog_detail::FormatError(table, kErrorNotArc, row);
    if (status != arc::ReadStatus::kHeader) break;  // the end mark, or cut short

    MemberEntry& e = catalog_detail::StartRow(table, row);
    FormatDosDate(h.dosDate, e.date);
    FormatDosTime(h.dosTime, e.time);
    FormatSize(h.packedSize, e.packedSize);
    FormatSize(h.originalSize, e.originalSize);
    SetRowName(e, h.name);
    catalog_detail::SetMethod(e, MethodName(h.method));
    // High byte first: a crc of 0xBEEF is passed on as BE, EF.
    const unsigned char crc[2] = {static_cast<unsigned char>(h.crc >> 8), static_cast<unsigned char>(h.crc)};
    FormatCrc(crc, 2, e.crc);
    ++row;
    // The next ReadHeader call reuses h, so the row and this offset must be taken from it first.
    at = h.End();
  }
  return catalog_detail::FinishRead(table, row);
}

}  // namespace zepra

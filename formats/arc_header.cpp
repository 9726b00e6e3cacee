/*
 * Decodes one member header at a given offset, telling a header from an end mark, a cut-short file
 * and foreign data.
 */
#include "formats/arc_header.h"

#include <algorithm>

#include "formats/little_endian.h"

namespace zepra::arc {

std::size_t HeaderLengthFor(std::uint8_t method) { return method == 1 ? kOldHeaderLength : kHeaderLength; }

ReadStatus ReadHeader(ByteSource& in, std::uint64_t offset, Header& out) {
  out = Header{};
  unsigned char h[kHeaderLength] = {};
  const std::size_t got = in.ReadAt(offset, h, sizeof h);
  if (got == 0) return ReadStatus::kEndMark;
  if (h[kOffMarker] != kMarker) return ReadStatus::kNotArc;
  // A lone marker byte at the end of the file also counts as the end mark.
  if (got < 2 || h[kOffMethod] == 0) return ReadStatus::kEndMark;
  out.start = offset;
  out.method = h[kOffMethod];
  out.headerLength = HeaderLengthFor(out.method);
  // Measured against this method's own length: 27 bytes suffice for method 1 (25) but not for
  // method 2 (29).
  if (got < out.headerLength) return ReadStatus::kCutShort;
  const char* name = reinterpret_cast<const char*>(h + kOffName);
  // Without a NUL the name is all 13 bytes.
  out.name.assign(name, std::find(name, name + kNameField, '\0'));
  out.packedSize = Le32(h + kOffPackedSize);
  out.dosDate = Le16(h + kOffDosDate);
  out.dosTime = Le16(h + kOffDosTime);
  out.crc = Le16(h + kOffCrc);
  out.originalSize = out.headerLength == kHeaderLength ? Le32(h + kOffOriginalSize) : out.packedSize;
  return ReadStatus::kHeader;
}

}  // namespace zepra::arc

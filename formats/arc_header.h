// ARC, PKARC and PKPAK member headers: 1Ah, the method, a 13-byte
// NUL-terminated name, the packed size, DOS date and time, CRC-16 and (for
// every method but 1) the original size. Method 0 is the end mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/byte_source.h"

namespace zepra::arc {

inline constexpr unsigned char kMarker = 0x1A;
inline constexpr std::size_t kOffMarker = 0;
inline constexpr std::size_t kOffMethod = 1;        // 0: end of archive
inline constexpr std::size_t kOffName = 2;
inline constexpr std::size_t kNameField = 13;       // NUL-terminated
inline constexpr std::size_t kOffPackedSize = 15;
inline constexpr std::size_t kOffDosDate = 19;
inline constexpr std::size_t kOffDosTime = 21;
inline constexpr std::size_t kOffCrc = 23;
inline constexpr std::size_t kOffOriginalSize = 25;  // not in method 1's header
inline constexpr std::size_t kHeaderLength = 29;
inline constexpr std::size_t kOldHeaderLength = 25;  // method 1 (stored, ARC 1.0)

enum class ReadStatus {
  kHeader,
  kEndMark,   // 1Ah 00h, or the end of the file
  kCutShort,  // the file ends inside the header
  kNotArc,    // no 1Ah where a header belongs
};

struct Header {
  std::uint64_t start = 0;
  std::uint8_t method = 0;
  std::string name;  // the bytes up to the NUL
  std::uint32_t packedSize = 0;
  std::uint16_t dosDate = 0, dosTime = 0;
  std::uint16_t crc = 0;
  std::uint32_t originalSize = 0;  // method 1: the packed size
  std::size_t headerLength = kHeaderLength;
  std::uint64_t DataStart() const { return start + headerLength; }
  std::uint64_t End() const { return SaturatingAdd(DataStart(), packedSize); }
};

std::size_t HeaderLengthFor(std::uint8_t method);
ReadStatus ReadHeader(ByteSource& in, std::uint64_t offset, Header& out);

}  // namespace zepra::arc

// ZIP records as stored: the local header before each member's data, the
// central directory entry, the end record (and its ZIP64 form with the
// locator before the end record), the extra fields the program reads
// (ZIP64 sizes, Info-ZIP Unicode Path). All fields little-endian; a 32-bit
// size or offset of FFFFFFFFh (16-bit count FFFFh) says "see ZIP64".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/byte_source.h"

namespace zepra::zip {

// Every record starts "PK" and two bytes naming it.
inline constexpr std::size_t kOffType = 2;
bool IsPk(const unsigned char* p);
bool IsRecord(const unsigned char* p, int a, int b);
inline bool IsLocal(const unsigned char* p) { return IsRecord(p, 3, 4); }
inline bool IsCentral(const unsigned char* p) { return IsRecord(p, 1, 2); }
inline bool IsEnd(const unsigned char* p) { return IsRecord(p, 5, 6); }
inline bool IsZip64End(const unsigned char* p) { return IsRecord(p, 6, 6); }
inline bool IsZip64Locator(const unsigned char* p) { return IsRecord(p, 6, 7); }
inline bool IsDescriptor(const unsigned char* p) { return IsRecord(p, 7, 8); }

// The local header, 30 bytes, then the name and the extra field.
inline constexpr std::size_t kLocalLength = 30;
inline constexpr std::size_t kLocOffFlags = 6;
inline constexpr std::size_t kLocOffMethod = 8;
inline constexpr std::size_t kLocOffDosTime = 10;
inline constexpr std::size_t kLocOffDosDate = 12;
inline constexpr std::size_t kLocOffCrc = 14;
inline constexpr std::size_t kLocOffPackedSize = 18;
inline constexpr std::size_t kLocOffOriginalSize = 22;
inline constexpr std::size_t kLocOffNameLength = 26;
inline constexpr std::size_t kLocOffExtraLength = 28;

// The central directory entry, 46 bytes, then name, extra field, comment.
inline constexpr std::size_t kCentralLength = 46;
inline constexpr std::size_t kCenOffFlags = 8;
inline constexpr std::size_t kCenOffMethod = 10;
inline constexpr std::size_t kCenOffDosTime = 12;
inline constexpr std::size_t kCenOffDosDate = 14;
inline constexpr std::size_t kCenOffCrc = 16;
inline constexpr std::size_t kCenOffPackedSize = 20;
inline constexpr std::size_t kCenOffOriginalSize = 24;
inline constexpr std::size_t kCenOffNameLength = 28;
inline constexpr std::size_t kCenOffExtraLength = 30;
inline constexpr std::size_t kCenOffCommentLength = 32;
inline constexpr std::size_t kCenOffLocalOffset = 42;

// The end record, 22 bytes and a comment of up to 65535.
inline constexpr std::size_t kEndLength = 22;
inline constexpr std::size_t kEndOffDisk = 4;
inline constexpr std::size_t kEndOffDirectoryDisk = 6;
inline constexpr std::size_t kEndOffEntriesHere = 8;
inline constexpr std::size_t kEndOffEntries = 10;
inline constexpr std::size_t kEndOffDirectorySize = 12;
inline constexpr std::size_t kEndOffDirectoryOffset = 16;
inline constexpr std::size_t kLongestComment = 0xFFFF;
// The ZIP64 end record, and the locator that stands just before the end
// record and points at it.
inline constexpr std::size_t kZip64EndLength = 56;
inline constexpr std::size_t kZ64OffEntries = 32;
inline constexpr std::size_t kZ64OffDirectorySize = 40;
inline constexpr std::size_t kZ64OffDirectoryOffset = 48;
inline constexpr std::size_t kLocatorLength = 20;
inline constexpr std::size_t kLocOffZip64End = 8;

// The data descriptor after the data (flag bit 3): optional signature,
// CRC, then the sizes of 4 bytes (8 with ZIP64).
inline constexpr std::size_t kDescriptorBody = 12;
inline constexpr std::size_t kDescriptorBody64 = 20;

inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagUtf8 = 0x0800;
inline constexpr std::uint32_t kMarker32 = 0xFFFFFFFF;
inline constexpr std::uint16_t kMarker16 = 0xFFFF;

inline constexpr std::uint16_t kExtraZip64 = 0x0001;
inline constexpr std::uint16_t kExtraUnicodePath = 0x7075;

// The data of the first extra field with this id, if any; a field running
// past the end ends the search.
std::optional<std::string_view> FindExtra(std::string_view extra, std::uint16_t id);

// The UTF-8 name a header gives: the stored name when flag bit 11 says
// UTF-8, else the first Unicode Path field's when it is of version 1 and
// its CRC is that of the stored name. None: the name is as stored (code
// page 932 here).
std::optional<std::string> Utf8Name(std::uint16_t flags, std::string_view stored, std::string_view extra);

// A central entry's ZIP64 field holds only the marked values, in the order
// original size, packed size, local offset.
void ApplyCentralZip64(std::string_view extra, std::uint64_t& original, std::uint64_t& packed, std::uint64_t& offset);
// A local header's ZIP64 field holds both sizes when either is marked.
// False when it has none.
bool ApplyLocalZip64(std::string_view extra, std::uint64_t& original, std::uint64_t& packed);

struct LocalHeader {
  std::uint64_t at = 0;
  unsigned char fixed[kLocalLength] = {};
  std::uint16_t flags = 0, method = 0, dosTime = 0, dosDate = 0;
  std::uint32_t crc = 0;
  std::uint64_t packed = 0, original = 0;  // ZIP64 values applied
  bool hasZip64 = false;
  std::string name, extra;
  std::uint64_t DataStart() const { return at + kLocalLength + name.size() + extra.size(); }
};
// The fixed part is already in h.fixed (its signature not checked): the
// name and extra field after it, each at its full stated length.
bool ReadLocalRest(ByteSource& in, LocalHeader& h);
// The whole local header at offset; false when the file ends inside it.
bool ReadLocalHeader(ByteSource& in, std::uint64_t at, LocalHeader& h);

struct CentralEntry {
  std::uint64_t at = 0;
  std::uint16_t flags = 0, method = 0, dosTime = 0, dosDate = 0;
  std::uint32_t crc = 0;
  std::uint64_t packed = 0, original = 0, localOffset = 0;  // ZIP64 values applied, as stated
  bool zip64 = false;  // a value came from a ZIP64 field
  std::string name, extra;
  std::size_t commentLength = 0;
  std::uint64_t Length() const { return kCentralLength + name.size() + extra.size() + commentLength; }
};
// False when there is no central entry at at, or the file ends inside it.
bool ReadCentralEntry(ByteSource& in, std::uint64_t at, CentralEntry& e);

// Where the central directory is.
struct DirectoryPlace {
  std::uint64_t endRecord = 0;  // the end record's offset
  std::uint64_t start = 0;      // the first central entry
  std::uint64_t end = 0;        // after the last: the ZIP64 end record or the end record
  std::uint64_t count = 0;      // entries, as stated
  // Added to every stated offset: a prefix (a self-extractor's stub) that
  // the offsets do not count.
  std::uint64_t shift = 0;
  bool zip64 = false;           // found through a ZIP64 end record
};
// The last end record within the file's last 22 + 65535 bytes, its ZIP64
// end record when a locator points at one, and the directory they place.
// directoryFound is false when the end record is there but no directory
// entry stands where it says.
std::optional<DirectoryPlace> LocateDirectory(ByteSource& in, bool* endFound = nullptr);

}  // namespace zepra::zip

// LZH (LHA/LHarc) member headers, levels 0, 1 and 2, and their extended
// headers. Every level starts with the same 22-byte base; what follows it
// differs per level:
//   level 0: name, CRC-16 (and whatever H0 leaves after it); data after H0+2
//   level 1: name, CRC-16, OS id, then the chain of extended headers, whose
//            first size is the base's last field; the packed size counts
//            the chain, the data follows it
//   level 2: CRC-16 in the base, OS id, then the chain; the total header
//            size is the first field, the data follows the header
// An extended header is [type][data][size of the next one]; its size
// counts all three, and a size of 0 ends the chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/byte_source.h"

namespace zepra::lzh {

// The base every level starts with.
inline constexpr std::size_t kBaseLength = 22;
inline constexpr std::size_t kOffHeaderSize = 0;    // H0 (levels 0, 1): bytes after the first two; level 2: total, 16 bits
inline constexpr std::size_t kOffChecksum = 1;      // levels 0, 1: sum of bytes 2 .. H0+1
inline constexpr std::size_t kOffMethod = 2;        // 5 bytes, "-lh5-"
inline constexpr std::size_t kMethodLength = 5;
inline constexpr std::size_t kOffPackedSize = 7;    // level 1: with the extended headers
inline constexpr std::size_t kOffOriginalSize = 11;
inline constexpr std::size_t kOffDosTime = 15;      // levels 0, 1
inline constexpr std::size_t kOffDosDate = 17;      // levels 0, 1
inline constexpr std::size_t kOffUnixTime = 15;     // level 2: 32 bits over the two
inline constexpr std::size_t kOffAttribute = 19;    // MS-DOS attribute byte
inline constexpr std::size_t kOffLevel = 20;
inline constexpr std::size_t kOffNameLength = 21;   // levels 0, 1; the name follows
inline constexpr std::size_t kOffName = 22;         // levels 0, 1
inline constexpr std::size_t kOffLevel2Crc = 21;    // level 2: CRC-16 of the data
inline constexpr std::size_t kOffLevel2Os = 23;     // level 2: operating-system id
inline constexpr std::size_t kOffLevel2FirstExt = 24;
inline constexpr std::size_t kLevel2Base = 26;      // level 2 up to the first extended header
// Level 1 after the name: CRC (2), OS id (1), first extended size (2).
inline constexpr std::size_t kLevel1AfterName = 5;
// Level 0 after the name: CRC (2).
inline constexpr std::size_t kLevel0AfterName = 2;
inline constexpr std::size_t kExtOverhead = 3;      // type byte and next size

// Real headers carry a handful; a crafted chain of 3-byte headers through a
// large file ends here instead of taking seconds.
inline constexpr int kMaxExtHeaders = 4096;

// The extended header types this program reads or writes.
enum ExtType : std::uint8_t {
  kExtHeaderCrc = 0x00,     // CRC-16 of the whole header
  kExtFileName = 0x01,      // the name, without its directory
  kExtDirectory = 0x02,     // the directory, components ending in FFh
  kExtDosAttribute = 0x40,  // MS-DOS attribute, 16 bits
  kExtUnixMode = 0x50,      // Unix permission and type bits
  kExtUnixTime = 0x54,      // Unix modification time
};

// How the chain of extended headers ended.
enum class ChainEnd {
  kNone,       // the level has no chain (0)
  kZeroSize,   // the closing size of 0: sound
  kShortSize,  // a size too small for its own fields
  kTooMany,    // kMaxExtHeaders read
  kCutShort,   // the file ends inside it
};

enum class ReadStatus {
  kHeader,     // a header was read
  kEndMark,    // the end of the file, or the end mark (a 0 size byte)
  kCutShort,   // the file ends inside the header
  kNotLzh,     // not of a known method shape, or of an unknown level
};

struct Header {
  std::uint64_t start = 0;  // first header byte
  int level = 0;
  std::string method;       // "-lh5-"
  std::uint32_t packedField = 0;   // as stored (level 1: with the extended headers)
  std::uint32_t originalSize = 0;
  std::uint16_t dosTime = 0, dosDate = 0;  // levels 0, 1
  std::uint32_t unixTime = 0;              // level 2, or a level 1's type-54h header
  bool hasUnixTime = false;
  std::uint8_t attribute = 0;  // the base's, or a type-40h header's
  std::uint16_t crc = 0;       // of the data
  std::uint8_t nameLength = 0; // levels 0, 1: the name field's stated length
  std::string name;            // the name field, or a type-1 header's (the last one read)
  std::string directory;       // a type-2 header's data as stored
  bool hasDirectoryHeader = false;
  std::optional<std::uint16_t> unixMode;
  // Levels 0 and 1: H0 + 2; level 2: the stated total size.
  std::uint64_t baseLength = 0;
  // After the chain's closing size (levels 1, 2), else start + baseLength.
  std::uint64_t chainEnd = 0;
  ChainEnd chain = ChainEnd::kNone;

  // Where the member's data starts: after the chain (level 2: after the
  // stated total where the chain is shorter; some archivers state a total
  // short of the chain), and how long it is.
  std::uint64_t DataStart() const;
  std::uint64_t DataLength() const;
  std::uint64_t End() const { return SaturatingAdd(DataStart(), DataLength()); }
  // Bytes from the header's start to the data.
  std::uint64_t HeaderLength() const { return DataStart() - start; }
  // The length H0 must have at least for the name length it states.
  std::size_t MinimumBaseLength() const;
};

// The method shapes a header may have: "-lh?-" and "-lz?-", which a
// directory scan looks for.
bool LooksLikeHeader(const unsigned char* base);
// What the list takes for a header: an "-l?" LHA/LArc id, or any id that
// ends in '-' (PMarc's "-pm2-").
bool KnownMethodShape(const unsigned char* method);

// The header at offset. Levels 0 to 2 only.
ReadStatus ReadHeader(ByteSource& in, std::uint64_t offset, Header& out);

// The chain of extended headers whose first size is at sizeAt, each
// handed to visit(type, dataOffset, dataLength) before the next is read.
// Returns how it ended; end gets the offset after the last size read.
template <typename Visit>
ChainEnd WalkExtended(ByteSource& in, std::uint64_t sizeAt, Visit visit, std::uint64_t& end);

// The first header: after an executable stub if there is one, and passing
// over method ids in the stub's own code and data. None when no offset
// holds the header pattern.
std::optional<std::uint64_t> FindFirstHeader(ByteSource& in);

// The sum of bytes 2 .. H0+1 that levels 0 and 1 store at kOffChecksum.
std::uint8_t BaseChecksum(const unsigned char* header, std::size_t h0);

// ---------------------------------------------------------------- inline

template <typename Visit>
ChainEnd WalkExtended(ByteSource& in, std::uint64_t sizeAt, Visit visit, std::uint64_t& end) {
  unsigned char sizeBytes[2];
  std::uint64_t at = sizeAt;
  for (int count = 0; count < kMaxExtHeaders; ++count) {
    end = at;
    if (!in.ReadExactly(at, sizeBytes, 2)) return ChainEnd::kCutShort;
    end = at + 2;
    const std::uint16_t size = static_cast<std::uint16_t>(sizeBytes[0] | (sizeBytes[1] << 8));
    if (size == 0) return ChainEnd::kZeroSize;
    if (size < kExtOverhead) return ChainEnd::kShortSize;
    unsigned char type = 0;
    if (!in.ReadExactly(at + 2, &type, 1)) return ChainEnd::kCutShort;
    if (at + 2 + size > in.Size()) return ChainEnd::kCutShort;
    if (!visit(type, at + 3, static_cast<std::size_t>(size - kExtOverhead))) return ChainEnd::kCutShort;
    at += size;
  }
  end = at;
  return ChainEnd::kTooMany;
}

}  // namespace zepra::lzh

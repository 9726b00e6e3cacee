#include "formats/lzh_header.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/little_endian.h"

namespace zepra::lzh {

namespace {

// The extended headers whose data a reader needs, and what each sets. The
// data of any other type is passed over unread.
struct ExtDecoder {
  ExtType type;
  void (*decode)(Header& h, std::string_view data);
};

constexpr ExtDecoder kExtDecoders[] = {
    {kExtFileName, [](Header& h, std::string_view d) { h.name.assign(d); }},
    {kExtDirectory,
     [](Header& h, std::string_view d) {
       h.directory.assign(d);
       h.hasDirectoryHeader = true;
     }},
    {kExtDosAttribute,
     [](Header& h, std::string_view d) {
       if (!d.empty()) h.attribute = static_cast<std::uint8_t>(d[0]);
     }},
    {kExtUnixMode,
     [](Header& h, std::string_view d) {
       if (d.size() >= 2) h.unixMode = Le16(reinterpret_cast<const unsigned char*>(d.data()));
     }},
    // Level 2 has the time in its base; a level 1 header may carry it here.
    {kExtUnixTime,
     [](Header& h, std::string_view d) {
       if (d.size() >= 4 && h.level == 1) {
         h.unixTime = Le32(reinterpret_cast<const unsigned char*>(d.data()));
         h.hasUnixTime = true;
       }
     }},
};

const ExtDecoder* DecoderFor(unsigned char type) {
  for (const ExtDecoder& d : kExtDecoders)
    if (d.type == type) return &d;
  return nullptr;
}

// The chain from sizeAt, through the decoders above.
void ReadChain(ByteSource& in, std::uint64_t sizeAt, Header& h) {
  std::string data;
  h.chain = WalkExtended(
      in, sizeAt,
      [&](unsigned char type, std::uint64_t at, std::size_t length) {
        const ExtDecoder* d = DecoderFor(type);
        if (!d) return true;
        if (!in.ReadText(at, length, data)) return false;
        d->decode(h, data);
        return true;
      },
      h.chainEnd);
}

void ReadBase(const unsigned char* b, std::uint64_t offset, Header& h) {
  h.start = offset;
  h.level = b[kOffLevel];
  h.method.assign(reinterpret_cast<const char*>(b + kOffMethod), kMethodLength);
  h.packedField = Le32(b + kOffPackedSize);
  h.originalSize = Le32(b + kOffOriginalSize);
  h.attribute = b[kOffAttribute];
}

// Levels 0 and 1 share the name and CRC after the base.
ReadStatus ReadNameAndCrc(ByteSource& in, const unsigned char* b, Header& h) {
  h.dosTime = Le16(b + kOffDosTime);
  h.dosDate = Le16(b + kOffDosDate);
  h.nameLength = b[kOffNameLength];
  h.baseLength = static_cast<std::uint64_t>(b[kOffHeaderSize]) + 2;
  if (!in.ReadText(h.start + kOffName, h.nameLength, h.name)) return ReadStatus::kCutShort;
  unsigned char crc[2];
  if (!in.ReadExactly(h.start + kOffName + h.nameLength, crc, 2)) return ReadStatus::kCutShort;
  h.crc = Le16(crc);
  h.chainEnd = h.start + h.baseLength;
  return ReadStatus::kHeader;
}

ReadStatus ReadLevel0(ByteSource& in, const unsigned char* b, Header& h) { return ReadNameAndCrc(in, b, h); }

ReadStatus ReadLevel1(ByteSource& in, const unsigned char* b, Header& h) {
  if (ReadStatus s = ReadNameAndCrc(in, b, h); s != ReadStatus::kHeader) return s;
  // The first extended size is the last field of the base, at H0.
  ReadChain(in, h.start + h.baseLength - 2, h);
  return h.chain == ChainEnd::kCutShort ? ReadStatus::kCutShort : ReadStatus::kHeader;
}

ReadStatus ReadLevel2(ByteSource& in, const unsigned char* b, Header& h) {
  h.baseLength = Le16(b + kOffHeaderSize);
  h.unixTime = Le32(b + kOffUnixTime);
  h.hasUnixTime = true;
  unsigned char high = 0;
  if (!in.ReadExactly(h.start + kBaseLength, &high, 1)) return ReadStatus::kCutShort;
  h.crc = static_cast<std::uint16_t>(b[kOffLevel2Crc] | (high << 8));
  if (h.start + h.baseLength > in.Size()) return ReadStatus::kCutShort;
  ReadChain(in, h.start + kOffLevel2FirstExt, h);
  return h.chain == ChainEnd::kCutShort ? ReadStatus::kCutShort : ReadStatus::kHeader;
}

}  // namespace

std::uint64_t Header::DataStart() const {
  if (level == 2) return std::max(start + baseLength, chainEnd);
  return chainEnd;
}

std::uint64_t Header::DataLength() const {
  if (level != 1) return packedField;
  const std::uint64_t ext = chainEnd - (start + baseLength);
  return ext > packedField ? 0 : packedField - ext;
}

std::size_t Header::MinimumBaseLength() const {
  if (level == 2) return kLevel2Base;
  return kBaseLength + nameLength + (level == 1 ? kLevel1AfterName : kLevel0AfterName);
}

bool LooksLikeHeader(const unsigned char* b) {
  return b[kOffMethod] == '-' && b[kOffMethod + 1] == 'l' && (b[kOffMethod + 2] == 'h' || b[kOffMethod + 2] == 'z') &&
         b[kOffMethod + 4] == '-' && b[kOffLevel] <= 2;
}

bool KnownMethodShape(const unsigned char* m) {
  return (m[0] == '-' && m[1] == 'l' && (m[2] == 'h' || m[2] == 'z')) || m[4] == '-';
}

std::uint8_t BaseChecksum(const unsigned char* header, std::size_t h0) {
  unsigned sum = 0;
  for (std::size_t i = 2; i < h0 + 2; ++i) sum += header[i];
  return static_cast<std::uint8_t>(sum);
}

ReadStatus ReadHeader(ByteSource& in, std::uint64_t offset, Header& out) {
  out = Header{};
  unsigned char base[kBaseLength];
  const std::size_t got = in.ReadAt(offset, base, sizeof base);
  if (got == 0 || base[kOffHeaderSize] == 0) return ReadStatus::kEndMark;
  if (got < sizeof base) return ReadStatus::kCutShort;
  if (!KnownMethodShape(base + kOffMethod) || base[kOffLevel] > 2) return ReadStatus::kNotLzh;
  ReadBase(base, offset, out);
  switch (out.level) {
    case 0: return ReadLevel0(in, base, out);
    case 1: return ReadLevel1(in, base, out);
    default: return ReadLevel2(in, base, out);
  }
}

namespace {

// Whether a pattern match at pos is a header: a method id of the known
// shape ("-lh5-", "-lzs-", "-lhd-"), a known level, the level 0/1
// checksum, and sizes that fit in the file. Executable stubs hold such ids
// in their own code and data (explzh's Windows stub has "-lhd-" among its
// strings). h holds the n bytes from pos on (the whole header for levels 0
// and 1 when n is 257).
bool HeaderChecksOut(const unsigned char* h, std::size_t n, std::uint64_t pos, std::uint64_t fileSize) {
  if (n < kBaseLength) return false;
  const unsigned char id = h[kOffMethod + 3];
  if (!((id >= '0' && id <= '9') || (id >= 'a' && id <= 'z'))) return false;
  const int level = h[kOffLevel];
  const std::uint64_t packed = Le32(h + kOffPackedSize);
  if (level == 2) {
    const std::uint64_t total = Le16(h + kOffHeaderSize);
    return total >= kBaseLength + 4 && pos + total + packed <= fileSize;
  }
  if (level > 2) return false;
  const unsigned h0 = h[kOffHeaderSize];
  if (h0 < kBaseLength + h[kOffNameLength] || pos + 2 + h0 + packed > fileSize || n < h0 + 2u) return false;
  return BaseChecksum(h, h0) == h[kOffChecksum];
}

constexpr std::size_t kLongestCheckedHeader = 2 + 255;

}  // namespace

std::optional<std::uint64_t> FindFirstHeader(ByteSource& in) {
  unsigned char head[6] = {};
  const std::size_t n = in.ReadAt(0, head, sizeof head);
  std::uint64_t p = 0;
  if (n >= 2 && head[0] == 'M' && head[1] == 'Z') {
    // End of the executable image, computed in 16 bits as the DOS program
    // does; the scan below covers any stub padding.
    const std::uint16_t pages = n >= 6 ? Le16(head + 4) : 0;
    const std::uint16_t lastPage = n >= 4 ? Le16(head + 2) : 0;
    p = static_cast<std::uint16_t>((pages - 1) * 512 + lastPage);
  }
  // "-l?" then any byte then "-", with '?' being 'h' or 'z', and the '-' at
  // offset 2 or later: the header starts two bytes before it. Searched a
  // block at a time; a block keeps the last 4 bytes of the one before. A
  // match that does not check out is passed over; when none does, the first
  // match is taken, as a byte-by-byte scan would.
  constexpr std::size_t kBlock = 64 * 1024;
  constexpr std::size_t kTail = 4;
  std::vector<unsigned char> block(kBlock + kTail);
  std::size_t have = 0;          // bytes in block
  std::uint64_t blockStart = p;  // file offset of block[0]
  std::optional<std::uint64_t> firstMatch;
  const std::uint64_t fileSize = in.Size();
  std::uint64_t readAt = p;  // where the next block continues
  // The header is usually right there: a small first look stays inside a
  // buffered input's buffer.
  std::size_t want = 512;
  while (true) {
    const std::size_t got = in.ReadAt(readAt, block.data() + have, want);
    readAt += got;
    want = kBlock;
    if (got == 0) break;
    have += got;
    for (std::size_t i = 0; i + kTail < have; ++i) {
      if (block[i] != '-' || blockStart + i < 2) continue;
      if (block[i + 1] == 'l' && (block[i + 2] == 'h' || block[i + 2] == 'z') && block[i + 4] == '-') {
        const std::uint64_t at = blockStart + i - 2;
        if (!firstMatch) firstMatch = at;
        // Checked in the block; one cut by its end is read whole.
        bool good = false;
        if (i >= 2 && have - (i - 2) >= kLongestCheckedHeader) {
          good = HeaderChecksOut(block.data() + i - 2, have - (i - 2), at, fileSize);
        } else {
          unsigned char h[kLongestCheckedHeader];
          good = HeaderChecksOut(h, in.ReadAt(at, h, sizeof h), at, fileSize);
        }
        if (good) return at;
      }
    }
    // Keep the bytes whose pattern could still end in the next block.
    const std::size_t keep = std::min(have, kTail);
    std::memmove(block.data(), block.data() + have - keep, keep);
    blockStart += have - keep;
    have = keep;
  }
  return firstMatch;
}

}  // namespace zepra::lzh

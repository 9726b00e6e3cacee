/*
 * Reads an LZH archive's headers into a member list and builds the headers and script stub for
 * writing one. ParseLzh walks from the first header to the end mark, passing each header through
 * HeaderFault before using its lengths, and keeps the byte source in the archive. RepackedHeader
 * rereads a member's header from that source by the stored offsets, so the member must come from
 * the archive passed with it. NewLevel2Header builds a header from nothing.
 */
#include "cmdproc/lzh_archive.h"

#include <cstring>

#include "cmdproc/archive_file.h"
#include "formats/byte_source.h"
#include "formats/lzh_header.h"
#include "text/sjis.h"

namespace zepra::cmd {

using namespace lzh;

namespace {

// What stops the parse at a header; empty when it is sound.
std::string HeaderFault(ByteSource& in, ReadStatus status, const Header& h, const unsigned char* base) {
  const std::string at = " at offset " + std::to_string(h.start);
  if (status == ReadStatus::kNotLzh || !LooksLikeHeader(base)) return "broken header" + at;
  // A read cut short inside the extended chain passes here, so that the chain test below reports
  // it as a broken extended header.
  if (status == ReadStatus::kCutShort && h.chain != ChainEnd::kCutShort) return "broken header" + at;
  if (h.baseLength < h.MinimumBaseLength() || h.start + h.baseLength > in.Size()) return "broken header" + at;
  if (h.level == 0) return {};
  if (h.chain != ChainEnd::kZeroSize || (h.level == 2 && h.chainEnd > h.start + h.baseLength))
    return "broken extended header" + at;
  // At level 1 the packed size field counts the extended headers along with the data, so a chain
  // longer than the field would leave a negative data length.
  if (h.level == 1 && h.chainEnd - (h.start + h.baseLength) > h.packedField) return "broken header" + at;
  return {};
}

}  // namespace

bool ParseLzh(Bytes bytes, LzhArchive& out, std::string& error) {
  return ParseLzh(std::make_shared<OwnedBytes>(std::move(bytes)), out, error);
}

// When a later header is faulty, out still holds the members read before it, with archiveEnd left
// at 0.
bool ParseLzh(std::shared_ptr<ByteSource> source, LzhArchive& out, std::string& error) {
  out = LzhArchive{};
  out.source = std::move(source);
  ByteSource& in = *out.source;
  const std::uint64_t size = in.Size();
  unsigned char firstByte = 0;
  const bool empty = in.ReadAt(0, &firstByte, 1) == 0;
  // With no header found this is size, which ends the loop at once. That is accepted for an empty
  // file and for one beginning with a zero byte, the end mark.
  out.firstHeader = static_cast<std::size_t>(FindFirstHeader(in).value_or(size));
  if (out.firstHeader == size && !empty && firstByte != 0) {
    error = "not an LZH archive";
    return false;
  }
  std::size_t at = out.firstHeader;
  Header h;
  while (true) {
    unsigned char base[kBaseLength] = {};
    if (at >= size || in.ReadAt(at, base, sizeof base) == 0 || base[0] == 0) break;
    const ReadStatus status = ReadHeader(in, at, h);
    h.start = at;
    error = HeaderFault(in, status, h, base);
    if (!error.empty()) return false;
    LzhMember m;
    m.start = at;
    m.level = h.level;
    m.method = h.method;
    m.originalSize = h.originalSize;
    m.attribute = h.attribute;
    m.crc = h.crc;
    m.name = h.name;
    m.directory = h.directory;
    m.mtime = h.level == 2 || h.hasUnixTime ? h.unixTime : UnixFromDos(h.dosDate, h.dosTime);
    // The top four mode bits give the file type: a link's mode 0xA1FF masks to 0xA000.
    m.isLink = h.unixMode && (*h.unixMode & 0xF000) == 0xA000;
    m.headerLength = static_cast<std::size_t>(h.HeaderLength());
    const std::uint64_t packed = h.DataLength();
    // Leaving the loop here keeps at, and so archiveEnd, on the start of the cut member.
    if (at + m.headerLength + packed > size) {
      // What comes before a member cut short is still an archive to read.
      out.truncated = true;
      break;
    }
    m.end = static_cast<std::size_t>(at + m.headerLength + packed);
    m.isDirectory = m.method == "-lhd-" || (m.attribute & 0x10) != 0;
    // FFh separates only in the directory field: directory "A\xFFB\xFF" and name "C.TXT" give the
    // components A, B and C.TXT.
    MemberPath dir = SplitMemberPath(m.directory, true);
    MemberPath name = SplitMemberPath(m.name);
    m.path.absolute = m.directory.empty() ? name.absolute : dir.absolute;
    m.path.components = dir.components;
    m.path.components.insert(m.path.components.end(), name.components.begin(), name.components.end());
    if (m.isDirectory && (HasSjisChar(m.name, '|') || HasSjisChar(m.directory, '|'))) m.isLink = true;
    at = m.end;
    out.members.push_back(std::move(m));
  }
  out.archiveEnd = at;
  return true;
}

// Patches a copy of the same length. The base checksum comes after the field changes, and the
// header CRC last, because it covers the checksum byte too.
Bytes RepackedHeader(const LzhArchive& archive, const LzhMember& member, const PackedData& packed) {
  Bytes h = ReadRange(*archive.source, member.start, member.start + member.headerLength);
  std::memcpy(&h[kOffMethod], packed.method.data(), kMethodLength);
  auto dataSize = static_cast<std::uint32_t>(packed.data.size());
  std::size_t extStart = 0;
  if (member.level == 2) {
    Put32(&h[kOffPackedSize], dataSize);
    Put32(&h[kOffUnixTime], static_cast<std::uint32_t>(packed.mtime));
    Put16(&h[kOffLevel2Crc], packed.crc);
    extStart = kOffLevel2FirstExt;
  } else {
    std::size_t h0 = h[kOffHeaderSize];
    std::size_t n = h[kOffNameLength];
    // The size byte leaves out itself and the checksum byte, so the base header spans h0 + 2
    // bytes. With h0 = 30 and a 40-byte header, ext is 8, and 100 bytes of data are stored as 108.
    std::uint32_t ext = static_cast<std::uint32_t>(member.headerLength - (h0 + 2));
    Put32(&h[kOffPackedSize], dataSize + ext);
    std::uint16_t date = 0, time = 0;
    DosFromUnix(packed.mtime, date, time);
    Put16(&h[kOffDosTime], time);
    Put16(&h[kOffDosDate], date);
    Put16(&h[kOffName + n], packed.crc);
    // The last two bytes of the base header, at h0, hold the first extended header's size. Level 0
    // leaves extStart at 0, which skips the walk.
    if (member.level == 1) extStart = h0;
  }
  Put32(&h[kOffOriginalSize], packed.originalSize);
  std::size_t crcAt = 0;
  if (extStart != 0) {
    MemorySource in(h.data(), h.size());
    std::uint64_t end = 0;
    WalkExtended(
        in, extStart,
        [&](unsigned char type, std::uint64_t d, std::size_t len) {
          if (type == kExtHeaderCrc && len >= 2) crcAt = static_cast<std::size_t>(d);
          if (type == kExtUnixTime && len >= 4) Put32(&h[d], static_cast<std::uint32_t>(packed.mtime));
          return true;
        },
        end);
  }
  if (member.level != 2) h[kOffChecksum] = BaseChecksum(h.data(), h[kOffHeaderSize]);
  if (crcAt != 0) {
    // The CRC is taken with its own field zero, as a reader checking it will do.
    Put16(&h[crcAt], 0);
    Put16(&h[crcAt], Crc16(h.data(), h.size()));
  }
  return h;
}

Bytes NewLevel2Header(const std::string& dosPath, const PackedData& packed) {
  return NewLevel2Header(dosPath, packed, static_cast<std::uint32_t>(packed.data.size()));
}

Bytes NewLevel2Header(const std::string& dosPath, const PackedData& packed, std::uint32_t dataSize) {
  MemberPath path = SplitMemberPath(dosPath);
  std::string name = path.components.empty() ? std::string() : path.components.back();
  std::string dir;
  for (std::size_t i = 0; i + 1 < path.components.size(); ++i) {
    dir += path.components[i];
    dir += '\xFF';
  }
  Bytes h(kLevel2Base, 0);
  // The last two bytes of h are always the open size field. Each call fills it and appends a new
  // zero one, which ends the chain unless another call follows. Two bytes of data count as 5:
  // type, data and next size.
  auto addExt = [&h](unsigned char type, const std::string& data) {
    std::size_t sizeAt = h.size() - 2;
    Put16(&h[sizeAt], static_cast<std::uint32_t>(data.size() + kExtOverhead));
    h.push_back(type);
    h.insert(h.end(), data.begin(), data.end());
    h.push_back(0);
    h.push_back(0);
  };
  // Must be added first, because the CRC is written at a fixed offset at the end; its zeros stand
  // in the field until then.
  addExt(kExtHeaderCrc, std::string(2, '\0'));
  addExt(kExtFileName, name);
  if (!dir.empty()) addExt(kExtDirectory, dir);
  // A total size whose low byte is 0 would read as the end mark.
  if ((h.size() & 0xFF) == 0) h.push_back(0);
  // Set after the padding so that the pad byte is counted: 256 bytes become 257, stored as 01h
  // 01h.
  Put16(&h[kOffHeaderSize], static_cast<std::uint32_t>(h.size()));
  std::memcpy(&h[kOffMethod], packed.method.data(), kMethodLength);
  Put32(&h[kOffPackedSize], dataSize);
  Put32(&h[kOffOriginalSize], packed.originalSize);
  Put32(&h[kOffUnixTime], static_cast<std::uint32_t>(packed.mtime));
  h[kOffAttribute] = 0x20;
  h[kOffLevel] = 2;
  Put16(&h[kOffLevel2Crc], packed.crc);
  h[kOffLevel2Os] = 'M';
  // The header CRC field is the first extended header's data.
  Put16(&h[kLevel2Base + 1], Crc16(h.data(), h.size()));
  return h;
}

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
Bytes SelfExtractorStub(const std::string& zepracmdHostPath) {
  std::string quoted = "'";
  for (char c : zepracmdHostPath) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += "'";
  // A script the kernel starts itself; the shell stops at exec, before the
  // archive that follows. The text holds no header pattern, so the archive
  // is the first thing a scan for headers finds.
  std::string body =
      "#!/bin/sh\n"
      "# ZEPRA self-extracting LZH archive: run it to unpack here.\n"
      "z=" + quoted + "\n"
      "[ -x \"$z\" ] || z=zepracmd\n"
      "exec \"$z\" --self-extract \"$0\" \"$@\"\n"
      "exit 1\n";
  return Bytes(body.begin(), body.end());
}

}  // namespace zepra::cmd

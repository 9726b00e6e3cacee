#include "cmdproc/lzh_archive.h"

#include <cstring>

#include "text/sjis.h"

namespace zepra::cmd {

namespace {

constexpr std::size_t kBaseHeader = 22;  // common to every level
constexpr std::size_t kLevel2Base = 26;  // level 2 up to the first extended size
constexpr unsigned char kExtCrc = 0x00, kExtName = 0x01, kExtDir = 0x02, kExtUnixMode = 0x50,
                        kExtUnixTime = 0x54;

bool LooksLikeHeader(const Bytes& b, std::size_t at) {
  if (at + kBaseHeader > b.size()) return false;
  return b[at + 2] == '-' && b[at + 3] == 'l' && (b[at + 4] == 'h' || b[at + 4] == 'z') && b[at + 6] == '-' &&
         b[at + 20] <= 2;
}

std::size_t FindFirstHeader(const Bytes& b) {
  std::size_t from = 0;
  if (b.size() >= 6 && b[0] == 'M' && b[1] == 'Z') {
    std::uint16_t pages = Get16(&b[4]);
    std::uint16_t last = Get16(&b[2]);
    from = static_cast<std::uint16_t>((pages - 1) * 512 + last);
  }
  for (std::size_t at = from; at + kBaseHeader <= b.size(); ++at) {
    if (LooksLikeHeader(b, at)) return at;
  }
  return b.size();
}

bool HasSjisChar(const std::string& text, char c) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsSjisPair(text, i)) {
      ++i;
    } else if (text[i] == c) {
      return true;
    }
  }
  return false;
}

// Walks the extended headers whose first size field is at sizeAt; calls
// visit(type, dataOffset, dataLength). Returns the offset after the final
// zero size field, or 0 when the chain runs past the limit.
template <typename Visit>
std::size_t WalkExtended(const Bytes& b, std::size_t sizeAt, std::size_t limit, Visit visit) {
  std::size_t p = sizeAt;
  while (true) {
    if (p + 2 > limit) return 0;
    std::uint16_t s = Get16(&b[p]);
    if (s == 0) return p + 2;
    if (s < 3 || p + 2 + s > limit) return 0;
    visit(b[p + 2], p + 3, static_cast<std::size_t>(s - 3));
    p += s;
  }
}

}  // namespace

bool ParseLzh(Bytes bytes, LzhArchive& out, std::string& error) {
  out = LzhArchive{};
  out.bytes = std::move(bytes);
  const Bytes& b = out.bytes;
  out.firstHeader = FindFirstHeader(b);
  if (out.firstHeader == b.size() && !b.empty() && b[0] != 0) {
    error = "not an LZH archive";
    return false;
  }
  std::size_t at = out.firstHeader;
  while (true) {
    if (at >= b.size() || b[at] == 0) break;
    if (!LooksLikeHeader(b, at)) {
      error = "broken header at offset " + std::to_string(at);
      return false;
    }
    LzhMember m;
    m.start = at;
    m.level = b[at + 20];
    m.method.assign(reinterpret_cast<const char*>(&b[at + 2]), 5);
    std::uint32_t packed = Get32(&b[at + 7]);
    m.originalSize = Get32(&b[at + 11]);
    m.attribute = b[at + 19];
    std::size_t extStart = 0;
    std::size_t limit = b.size();
    if (m.level == 2) {
      m.headerLength = Get16(&b[at]);
      if (m.headerLength < kLevel2Base || at + m.headerLength > b.size()) {
        error = "broken header at offset " + std::to_string(at);
        return false;
      }
      m.mtime = Get32(&b[at + 15]);
      m.crc = Get16(&b[at + 21]);
      extStart = at + 24;
      limit = at + m.headerLength;
    } else {
      std::size_t h0 = b[at];
      std::size_t n = b[at + 21];
      std::size_t need = m.level == 1 ? kBaseHeader + n + 5 : kBaseHeader + n + 2;
      if (h0 + 2 < need || at + h0 + 2 > b.size()) {
        error = "broken header at offset " + std::to_string(at);
        return false;
      }
      m.name.assign(reinterpret_cast<const char*>(&b[at + 22]), n);
      m.crc = Get16(&b[at + 22 + n]);
      m.mtime = UnixFromDos(Get16(&b[at + 17]), Get16(&b[at + 15]));
      m.headerLength = h0 + 2;
      if (m.level == 1) extStart = at + h0;
    }
    if (extStart != 0) {
      bool unixLink = false;
      std::size_t after = WalkExtended(b, extStart, limit, [&](unsigned char type, std::size_t d, std::size_t len) {
        const char* data = reinterpret_cast<const char*>(&b[d]);
        if (type == kExtName) m.name.assign(data, len);
        if (type == kExtDir) m.directory.assign(data, len);
        if (type == 0x40 && len >= 1) m.attribute = b[d];
        if (type == kExtUnixMode && len >= 2) unixLink = (Get16(&b[d]) & 0xF000) == 0xA000;
        if (type == kExtUnixTime && len >= 4 && m.level == 1) m.mtime = Get32(&b[d]);
      });
      if (after == 0) {
        error = "broken extended header at offset " + std::to_string(at);
        return false;
      }
      if (m.level == 1) {
        std::size_t ext = after - (at + m.headerLength);
        if (ext > packed) {
          error = "broken header at offset " + std::to_string(at);
          return false;
        }
        m.headerLength += ext;
        packed -= static_cast<std::uint32_t>(ext);
      }
      m.isLink = unixLink;
    }
    if (at + m.headerLength + packed > b.size()) {
      // What comes before a member cut short is still an archive to read.
      out.truncated = true;
      break;
    }
    m.end = at + m.headerLength + packed;
    m.isDirectory = m.method == "-lhd-" || (m.attribute & 0x10) != 0;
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

Bytes RepackedHeader(const LzhArchive& archive, const LzhMember& member, const PackedData& packed) {
  Bytes h(archive.bytes.begin() + static_cast<std::ptrdiff_t>(member.start),
          archive.bytes.begin() + static_cast<std::ptrdiff_t>(member.start + member.headerLength));
  std::memcpy(&h[2], packed.method.data(), 5);
  auto dataSize = static_cast<std::uint32_t>(packed.data.size());
  std::size_t extStart = 0;
  if (member.level == 2) {
    Put32(&h[7], dataSize);
    Put32(&h[15], static_cast<std::uint32_t>(packed.mtime));
    Put16(&h[21], packed.crc);
    extStart = 24;
  } else {
    std::size_t h0 = h[0];
    std::size_t n = h[21];
    std::uint32_t ext = static_cast<std::uint32_t>(member.headerLength - (h0 + 2));
    Put32(&h[7], dataSize + ext);
    std::uint16_t date = 0, time = 0;
    DosFromUnix(packed.mtime, date, time);
    Put16(&h[15], time);
    Put16(&h[17], date);
    Put16(&h[22 + n], packed.crc);
    if (member.level == 1) extStart = h0;
  }
  Put32(&h[11], packed.originalSize);
  std::size_t crcAt = 0;
  if (extStart != 0) {
    WalkExtended(h, extStart, h.size(), [&](unsigned char type, std::size_t d, std::size_t len) {
      if (type == kExtCrc && len >= 2) crcAt = d;
      if (type == kExtUnixTime && len >= 4) Put32(&h[d], static_cast<std::uint32_t>(packed.mtime));
    });
  }
  if (member.level != 2) {
    unsigned sum = 0;
    for (std::size_t i = 2; i < static_cast<std::size_t>(h[0]) + 2; ++i) sum += h[i];
    h[1] = static_cast<unsigned char>(sum);
  }
  if (crcAt != 0) {
    Put16(&h[crcAt], 0);
    Put16(&h[crcAt], Crc16(h.data(), h.size()));
  }
  return h;
}

Bytes NewLevel2Header(const std::string& dosPath, const PackedData& packed) {
  MemberPath path = SplitMemberPath(dosPath);
  std::string name = path.components.empty() ? std::string() : path.components.back();
  std::string dir;
  for (std::size_t i = 0; i + 1 < path.components.size(); ++i) {
    dir += path.components[i];
    dir += '\xFF';
  }
  Bytes h(kLevel2Base, 0);
  auto addExt = [&h](unsigned char type, const std::string& data) {
    std::size_t sizeAt = h.size() - 2;
    Put16(&h[sizeAt], static_cast<std::uint32_t>(data.size() + 3));
    h.push_back(type);
    h.insert(h.end(), data.begin(), data.end());
    h.push_back(0);
    h.push_back(0);
  };
  addExt(kExtCrc, std::string(2, '\0'));
  addExt(kExtName, name);
  if (!dir.empty()) addExt(kExtDir, dir);
  // A total size whose low byte is 0 would read as the end mark.
  if ((h.size() & 0xFF) == 0) h.push_back(0);
  Put16(&h[0], static_cast<std::uint32_t>(h.size()));
  std::memcpy(&h[2], packed.method.data(), 5);
  Put32(&h[7], static_cast<std::uint32_t>(packed.data.size()));
  Put32(&h[11], packed.originalSize);
  Put32(&h[15], static_cast<std::uint32_t>(packed.mtime));
  h[19] = 0x20;
  h[20] = 2;
  Put16(&h[21], packed.crc);
  h[23] = 'M';
  Put16(&h[kLevel2Base + 1], Crc16(h.data(), h.size()));
  return h;
}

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

#include "cmdproc/zip_archive.h"

#include <algorithm>

#include "platform/dos_path.h"

namespace zepra::cmd {

namespace {
constexpr std::size_t kEndRecord = 22, kCentralHeader = 46;
constexpr std::uint16_t kUnicodePath = 0x7075;
}

std::string ZipListedName(std::string_view raw, std::uint16_t flags, const unsigned char* extra,
                          std::size_t extraLength, std::string& utf8) {
  utf8.clear();
  if (flags & 0x0800) {
    utf8 = raw;
    return dos::Cp932FromUnicodeName(raw);
  }
  for (std::size_t p = 0; p + 4 <= extraLength;) {
    std::uint16_t id = Get16(extra + p);
    std::size_t size = Get16(extra + p + 2);
    if (p + 4 + size > extraLength) break;
    const unsigned char* d = extra + p + 4;
    if (id == kUnicodePath && size >= 5 && d[0] == 1 &&
        Get32(d + 1) == Crc32(reinterpret_cast<const unsigned char*>(raw.data()), raw.size())) {
      utf8.assign(reinterpret_cast<const char*>(d + 5), size - 5);
      return dos::Cp932FromUnicodeName(utf8);
    }
    p += 4 + size;
  }
  return std::string(raw);
}

std::vector<std::string> ZipEntry::Utf8Components() const {
  // UTF-8 has no trail bytes that look like separators.
  std::vector<std::string> out;
  std::string part;
  for (char c : utf8) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) out.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) out.push_back(std::move(part));
  return out;
}

bool ParseZip(const Bytes& b, ZipArchive& out, std::string& error) {
  out = ZipArchive{};
  if (b.size() < kEndRecord) {
    error = "not a ZIP archive";
    return false;
  }
  std::size_t end = std::string::npos;
  std::size_t lowest = b.size() > kEndRecord + 0xFFFF ? b.size() - kEndRecord - 0xFFFF : 0;
  for (std::size_t at = b.size() - kEndRecord + 1; at-- > lowest;) {
    if (b[at] == 'P' && b[at + 1] == 'K' && b[at + 2] == 5 && b[at + 3] == 6) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) {
    error = "not a ZIP archive";
    return false;
  }
  std::size_t count = Get16(&b[end + 10]);
  std::size_t size = Get32(&b[end + 12]);
  std::size_t offset = Get32(&b[end + 16]);
  if (offset == 0xFFFFFFFF || count == 0xFFFF) {
    error = "ZIP64 archives are not supported";
    return false;
  }
  if (offset + size > end) {
    error = "broken central directory";
    return false;
  }
  std::size_t at = offset;
  for (std::size_t i = 0; i < count; ++i) {
    if (at + kCentralHeader > end || b[at] != 'P' || b[at + 1] != 'K' || b[at + 2] != 1 || b[at + 3] != 2) {
      error = "broken central directory";
      return false;
    }
    ZipEntry e;
    e.centralStart = at;
    e.flags = Get16(&b[at + 8]);
    e.method = Get16(&b[at + 10]);
    e.compressedSize = Get32(&b[at + 20]);
    e.dosTime = Get16(&b[at + 12]);
    e.dosDate = Get16(&b[at + 14]);
    e.crc32 = Get32(&b[at + 16]);
    e.uncompressedSize = Get32(&b[at + 24]);
    std::size_t nameLength = Get16(&b[at + 28]);
    std::size_t extra = Get16(&b[at + 30]);
    std::size_t comment = Get16(&b[at + 32]);
    e.localOffset = Get32(&b[at + 42]);
    if (at + kCentralHeader + nameLength + extra + comment > end) {
      error = "broken central directory";
      return false;
    }
    e.name.assign(reinterpret_cast<const char*>(&b[at + kCentralHeader]), nameLength);
    e.listed = ZipListedName(e.name, e.flags, &b[at + kCentralHeader + nameLength], extra, e.utf8);
    e.isDirectory = !e.name.empty() && e.name.back() == '/';
    e.path = SplitMemberPath(e.listed);
    e.centralLength = kCentralHeader + nameLength + extra + comment;
    out.entries.push_back(std::move(e));
    at += kCentralHeader + nameLength + extra + comment;
  }
  out.centralOffset = offset;
  out.endRecord = end;
  std::stable_sort(out.entries.begin(), out.entries.end(),
                   [](const ZipEntry& x, const ZipEntry& y) { return x.localOffset < y.localOffset; });
  return true;
}

}  // namespace zepra::cmd

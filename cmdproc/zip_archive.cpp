#include "cmdproc/zip_archive.h"

#include <algorithm>

namespace zepra::cmd {

namespace {
constexpr std::size_t kEndRecord = 22, kCentralHeader = 46;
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
    e.flags = Get16(&b[at + 8]);
    e.dosTime = Get16(&b[at + 12]);
    e.dosDate = Get16(&b[at + 14]);
    e.crc32 = Get32(&b[at + 16]);
    e.uncompressedSize = Get32(&b[at + 24]);
    std::size_t nameLength = Get16(&b[at + 28]);
    std::size_t extra = Get16(&b[at + 30]);
    std::size_t comment = Get16(&b[at + 32]);
    e.localOffset = Get32(&b[at + 42]);
    if (at + kCentralHeader + nameLength > end) {
      error = "broken central directory";
      return false;
    }
    e.name.assign(reinterpret_cast<const char*>(&b[at + kCentralHeader]), nameLength);
    e.isDirectory = !e.name.empty() && e.name.back() == '/';
    e.path = SplitMemberPath(e.name);
    out.entries.push_back(std::move(e));
    at += kCentralHeader + nameLength + extra + comment;
  }
  std::stable_sort(out.entries.begin(), out.entries.end(),
                   [](const ZipEntry& x, const ZipEntry& y) { return x.localOffset < y.localOffset; });
  return true;
}

}  // namespace zepra::cmd

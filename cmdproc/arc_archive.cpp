#include "cmdproc/arc_archive.h"

#include <algorithm>

namespace zepra::cmd {

bool ParseArc(Bytes bytes, ArcArchive& out, std::string& error) {
  out = ArcArchive{};
  out.bytes = std::move(bytes);
  const Bytes& b = out.bytes;
  std::size_t at = 0;
  while (at < b.size()) {
    if (b[at] != 0x1A) {
      error = "not an ARC archive";
      return false;
    }
    if (at + 1 >= b.size() || b[at + 1] == 0) break;
    ArcMember m;
    m.start = at;
    m.method = b[at + 1];
    m.headerLength = m.method == 1 ? 25 : 29;
    if (at + m.headerLength > b.size()) {
      error = "header cut short at offset " + std::to_string(at);
      return false;
    }
    const char* name = reinterpret_cast<const char*>(&b[at + 2]);
    m.name.assign(name, std::find(name, name + kArcNameField, '\0'));
    std::uint32_t packed = Get32(&b[at + 15]);
    m.dosDate = Get16(&b[at + 19]);
    m.dosTime = Get16(&b[at + 21]);
    m.crc = Get16(&b[at + 23]);
    m.originalSize = m.headerLength == 29 ? Get32(&b[at + 25]) : packed;
    if (at + m.headerLength + packed > b.size()) {
      error = "member cut short at offset " + std::to_string(at);
      return false;
    }
    m.end = at + m.headerLength + packed;
    at = m.end;
    out.members.push_back(std::move(m));
  }
  out.archiveEnd = std::min(at, b.size());
  return true;
}

Bytes ArcHeaderWithName(const ArcArchive& archive, const ArcMember& member, const std::string& name) {
  Bytes h(archive.bytes.begin() + static_cast<std::ptrdiff_t>(member.start),
          archive.bytes.begin() + static_cast<std::ptrdiff_t>(member.start + member.headerLength));
  std::fill(h.begin() + 2, h.begin() + 2 + kArcNameField, 0);
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), kArcNameField - 1), h.begin() + 2);
  return h;
}

}  // namespace zepra::cmd

/*
 * Splits an ARC archive into members by walking its headers, and rebuilds a header under another
 * name. Each header's End gives the start of the next one, so member data is never read.
 * ArcHeaderWithName reads the header again from the source kept in ArcArchive.
 */
#include "cmdproc/arc_archive.h"

#include <algorithm>

#include "cmdproc/archive_file.h"
#include "formats/arc_header.h"
#include "formats/byte_source.h"

namespace zepra::cmd {

bool ParseArc(Bytes bytes, ArcArchive& out, std::string& error) {
  return ParseArc(std::make_shared<OwnedBytes>(std::move(bytes)), out, error);
}

bool ParseArc(std::shared_ptr<ByteSource> source, ArcArchive& out, std::string& error) {
  // Drops earlier results; after a failure out still holds the members found before it.
  out = ArcArchive{};
  out.source = std::move(source);
  ByteSource& in = *out.source;
  const std::uint64_t size = in.Size();
  std::size_t at = 0;
  arc::Header h;
  while (at < size) {
    const arc::ReadStatus status = arc::ReadHeader(in, at, h);
    if (status == arc::ReadStatus::kNotArc) {
      error = "not an ARC archive";
      return false;
    }
    if (status == arc::ReadStatus::kEndMark) break;
    if (status == arc::ReadStatus::kCutShort) {
      error = "header cut short at offset " + std::to_string(at);
      return false;
    }
    // Checked before at moves on, so each listed member lies wholly inside the source.
    if (h.End() > size) {
      error = "member cut short at offset " + std::to_string(at);
      return false;
    }
    ArcMember m;
    m.start = at;
    m.method = h.method;
    m.headerLength = h.headerLength;
    m.name = h.name;
    m.dosDate = h.dosDate;
    m.dosTime = h.dosTime;
    m.crc = h.crc;
    m.originalSize = h.originalSize;
    m.end = static_cast<std::size_t>(h.End());
    at = m.end;
    out.members.push_back(std::move(m));
  }
  // After an end mark, at still points to the mark; without one it equals size, which is accepted
  // too.
  out.archiveEnd = static_cast<std::size_t>(std::min<std::uint64_t>(at, size));
  return true;
}

Bytes ArcHeaderWithName(const ArcArchive& archive, const ArcMember& member, const std::string& name) {
  Bytes h = ReadRange(*archive.source, member.start, member.start + member.headerLength);
  // The whole field is cleared first, so no tail of a longer old name survives. The copy leaves at
  // least the last byte NUL.
  std::fill(h.begin() + arc::kOffName, h.begin() + arc::kOffName + kArcNameField, 0);
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), kArcNameField - 1), h.begin() + arc::kOffName);
  return h;
}

}  // namespace zepra::cmd

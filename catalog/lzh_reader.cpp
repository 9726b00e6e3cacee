// The LZH directory: the member headers (formats/lzh_header.h) as list rows.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "catalog/archive_input.h"
#include "catalog/readers.h"
#include "catalog/reading_frame.h"
#include "formats/lzh_header.h"
#include "platform/dos_dir.h"
#include "text/sjis.h"

namespace zepra {

using catalog_detail::ArchiveInput;

namespace {

// "a--w": archive, system, hidden, then 'w' or 'o' for read-only.
void SetAttributeLetters(MemberEntry& e, unsigned char attr) {
  e.methodHead[0] = (attr & 0x20) ? 'a' : '-';
  e.methodHead[1] = (attr & 0x04) ? 's' : '-';
  e.methodHead[2] = (attr & 0x02) ? 'h' : '-';
  e.methodHead[3] = (attr & 0x01) ? 'o' : 'w';
}

}  // namespace

std::int16_t ReadLzhDirectory(std::string_view archivePath, MemberTable& table) {
  catalog_detail::BeginRead(table);
  ArchiveInput in(archivePath);
  if (!in.IsOpen()) return catalog_detail::NotOpened(table);
  table.archiveSize = static_cast<std::int64_t>(in.Size());
  const std::optional<std::uint64_t> first = lzh::FindFirstHeader(in);
  if (!first) return catalog_detail::FinishRead(table, 0);

  std::int64_t row = 0;
  std::uint64_t at = *first;
  lzh::Header h;
  for (;;) {
    const lzh::ReadStatus status = lzh::ReadHeader(in, at, h);
    if (status == lzh::ReadStatus::kNotLzh) return catalog_detail::FormatError(table, kErrorNotLzh, row);
    // The end mark, or the file ends inside the header.
    if (status != lzh::ReadStatus::kHeader) break;

    MemberEntry& e = catalog_detail::StartRow(table, row);
    e.headerStart = static_cast<std::int64_t>(h.start);
    FormatSize(h.packedField, e.packedSize);
    FormatSize(h.originalSize, e.originalSize);
    std::memcpy(e.methodTail, h.method.data(), 5);
    SetAttributeLetters(e, h.attribute);
    if (h.level < 2) {
      FormatDosDate(h.dosDate, e.date);
      FormatDosTime(h.dosTime, e.time);
    } else {
      // Stored in UTC: shown in the host's local time, as the extracted
      // file's stamp is.
      const dos::LocalTime tm = dos::LocalTimeOf(h.unixTime);
      FormatDate(tm.year, tm.month, tm.day, e.date);
      FormatTime(tm.hour, tm.minute, tm.second, e.time);
    }
    const unsigned char crc[2] = {static_cast<unsigned char>(h.crc >> 8), static_cast<unsigned char>(h.crc)};
    FormatCrc(crc, 2, e.crc);
    if (h.hasDirectoryHeader || HasSjisChar(h.name, '\\')) e.headerOffset = static_cast<std::int64_t>(h.start);
    SetMemberName(e, h.name, '\\');
    ++row;
    at = h.End();
  }
  return catalog_detail::FinishRead(table, row);
}

namespace {

struct LzhStoredPath {
  std::string directory;  // ending in '\\', or empty
  std::string leaf;       // the name after the directory, as stored
};

// Re-reads the header at offset. Levels 1 and 2 may carry the directory in
// the name as well as in a directory header (LH/2 writes level 1 names as
// EAS\HELLO.TXT); the member's path is the directory header's text followed
// by the name's.
bool ReadStoredPath(ArchiveInput& in, std::int64_t offset, LzhStoredPath& out) {
  if (!in.IsOpen() || offset < 0) return false;
  lzh::Header h;
  if (lzh::ReadHeader(in, static_cast<std::uint64_t>(offset), h) != lzh::ReadStatus::kHeader) return false;
  std::string dirHeader;
  if (h.hasDirectoryHeader) {
    dirHeader = h.directory;
    // Components end in FFh; the closing one becomes the trailing '\\'.
    // A field written without it keeps its last byte, which is part of
    // the last component.
    if (!dirHeader.empty() && dirHeader.back() == '\xFF') dirHeader.pop_back();
    dirHeader += '\\';
    for (char& c : dirHeader)
      if (c == '\xFF') c = '\\';
  }
  const std::string& name = h.name;
  const std::size_t cut = LastSjisChar(name, '\\');
  const std::size_t leafAt = cut == std::string::npos ? 0 : cut + 1;
  out.directory = dirHeader + name.substr(0, leafAt);
  out.leaf = name.substr(leafAt);
  // The listed name ends at a NUL of its own; so does the full one.
  out.leaf.resize(std::strlen(out.leaf.c_str()));
  return true;
}

}  // namespace

std::string LzhMemberDirectory(int index, std::string_view archivePath, const MemberTable& table) {
  if (index < 0 || index >= kMaxMembers) return {};
  const std::int64_t offset = table.entries[static_cast<std::size_t>(index)].headerOffset;
  if (offset < 0) return {};
  ArchiveInput in(archivePath, catalog_detail::kSmallBuffer);
  return catalog_detail::LzhDirectoryAt(in, offset);
}

std::string catalog_detail::LzhDirectoryAt(ArchiveInput& in, std::int64_t offset) {
  LzhStoredPath path;
  return ReadStoredPath(in, offset, path) ? path.directory : std::string();
}

std::string catalog_detail::LzhLeafNameAt(ArchiveInput& in, std::int64_t offset) {
  LzhStoredPath path;
  return ReadStoredPath(in, offset, path) ? path.leaf : std::string();
}

}  // namespace zepra

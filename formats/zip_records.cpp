/*
 * Turns the little-endian records of a ZIP file into plain structs and finds where its central
 * directory lies. LocateDirectory searches back from the file's end and gives the first entry's
 * offset and the shift that stated offsets need. From there ReadCentralEntry reads one entry per
 * call, and localOffset plus that shift is where ReadLocalHeader finds the member. Both readers
 * take the fixed part first, then the name and extra field whose lengths it states, and last let
 * the ZIP64 field replace marked sizes. No state is kept between calls.
 */
#include "formats/zip_records.h"

#include <vector>

#include "formats/little_endian.h"
#include "text/crc.h"

namespace zepra::zip {

bool IsPk(const unsigned char* p) { return p[0] == 'P' && p[1] == 'K'; }
bool IsRecord(const unsigned char* p, int a, int b) { return IsPk(p) && p[2] == a && p[3] == b; }

// The result is a view into the caller's bytes, so it lasts only as long as they do. Fewer than 4
// bytes left over cannot hold an id and a length and are ignored.
std::optional<std::string_view> FindExtra(std::string_view extra, std::uint16_t id) {
  while (extra.size() >= 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
    const std::uint16_t fieldId = Le16(p);
    const std::size_t length = Le16(p + 2);
    // The loop condition keeps size() - 4 from wrapping below zero.
    if (length > extra.size() - 4) break;
    if (fieldId == id) return extra.substr(4, length);
    extra.remove_prefix(4 + length);
  }
  return std::nullopt;
}

std::optional<std::string> Utf8Name(std::uint16_t flags, std::string_view stored, std::string_view extra) {
  if (flags & kFlagUtf8) return std::string(stored);
  // The first such field decides.
  if (auto field = FindExtra(extra, kExtraUnicodePath); field && field->size() >= 5 && (*field)[0] == 1) {
    // One version byte, four CRC bytes, then the name from byte 5. A CRC that differs means the
    // field describes some other stored name, so it is not used.
    const auto* p = reinterpret_cast<const unsigned char*>(field->data());
    if (Le32(p + 1) == Crc32(stored)) return std::string(field->substr(5));
  }
  return std::nullopt;
}

void ApplyCentralZip64(std::string_view extra, std::uint64_t& original, std::uint64_t& packed, std::uint64_t& offset) {
  auto z = FindExtra(extra, kExtraZip64);
  if (!z) return;
  const auto* p = reinterpret_cast<const unsigned char*>(z->data());
  std::size_t left = z->size();
  for (std::uint64_t* field : {&original, &packed, &offset}) {
    // An unmarked value takes no bytes from the field. With original and offset marked but packed
    // not, original comes from bytes 0-7 and offset from bytes 8-15.
    if (*field != kMarker32) continue;
    // A field that is too short leaves the remaining values at their markers.
    if (left < 8) break;
    *field = Le64(p);
    p += 8;
    left -= 8;
  }
}

bool ApplyLocalZip64(std::string_view extra, std::uint64_t& original, std::uint64_t& packed) {
  auto z = FindExtra(extra, kExtraZip64);
  if (!z) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(z->data());
  const bool markedOriginal = original == kMarker32, markedPacked = packed == kMarker32;
  // With room for both sizes the positions are fixed: packed is at byte 8 even when original is
  // not marked. A field of 8 to 15 bytes holds one value, which goes to original if that is
  // marked, else to packed.
  if (z->size() >= 16) {
    if (markedOriginal) original = Le64(p);
    if (markedPacked) packed = Le64(p + 8);
  } else if (z->size() >= 8) {
    if (markedOriginal) original = Le64(p);
    else if (markedPacked) packed = Le64(p);
  }
  // True says that the field exists, not that a value was replaced.
  return true;
}

// Needs h.at as well as h.fixed, since the name's offset is counted from it. On false, h is left
// partly filled.
bool ReadLocalRest(ByteSource& in, LocalHeader& h) {
  const unsigned char* f = h.fixed;
  h.flags = Le16(f + kLocOffFlags);
  h.method = Le16(f + kLocOffMethod);
  h.dosTime = Le16(f + kLocOffDosTime);
  h.dosDate = Le16(f + kLocOffDosDate);
  h.crc = Le32(f + kLocOffCrc);
  h.packed = Le32(f + kLocOffPackedSize);
  h.original = Le32(f + kLocOffOriginalSize);
  const std::uint64_t nameAt = h.at + kLocalLength;
  if (!in.ReadText(nameAt, Le16(f + kLocOffNameLength), h.name)) return false;
  if (!in.ReadText(nameAt + h.name.size(), Le16(f + kLocOffExtraLength), h.extra)) return false;
  h.hasZip64 = ApplyLocalZip64(h.extra, h.original, h.packed);
  return true;
}

// Does not test the signature either; a caller that needs certainty applies IsLocal to h.fixed.
bool ReadLocalHeader(ByteSource& in, std::uint64_t at, LocalHeader& h) {
  h = LocalHeader{};
  h.at = at;
  return in.ReadExactly(at, h.fixed, kLocalLength) && ReadLocalRest(in, h);
}

bool ReadCentralEntry(ByteSource& in, std::uint64_t at, CentralEntry& e) {
  e = CentralEntry{};
  unsigned char c[kCentralLength];
  if (!in.ReadExactly(at, c, sizeof c) || !IsCentral(c)) return false;
  e.at = at;
  e.flags = Le16(c + kCenOffFlags);
  e.method = Le16(c + kCenOffMethod);
  e.dosTime = Le16(c + kCenOffDosTime);
  e.dosDate = Le16(c + kCenOffDosDate);
  e.crc = Le32(c + kCenOffCrc);
  e.packed = Le32(c + kCenOffPackedSize);
  e.original = Le32(c + kCenOffOriginalSize);
  e.localOffset = Le32(c + kCenOffLocalOffset);
  // The comment is measured but not read; Length() includes it, so at + Length() is where the next
  // entry starts.
  e.commentLength = Le16(c + kCenOffCommentLength);
  if (!in.ReadText(at + kCentralLength, Le16(c + kCenOffNameLength), e.name)) return false;
  if (!in.ReadText(at + kCentralLength + e.name.size(), Le16(c + kCenOffExtraLength), e.extra)) return false;
  // Comparing before and after keeps zip64 false for an entry whose ZIP64 field replaced nothing.
  const std::uint64_t before[3] = {e.original, e.packed, e.localOffset};
  ApplyCentralZip64(e.extra, e.original, e.packed, e.localOffset);
  e.zip64 = before[0] != e.original || before[1] != e.packed || before[2] != e.localOffset;
  return true;
}

std::optional<DirectoryPlace> LocateDirectory(ByteSource& in, bool* endFound) {
  if (endFound) *endFound = false;
  const std::uint64_t size = in.Size();
  // The end record is within the last 22 + 65535 bytes (its comment).
  const std::uint64_t tailStart = size > kEndLength + kLongestComment ? size - kEndLength - kLongestComment : 0;
  std::vector<unsigned char> tail(static_cast<std::size_t>(size - tailStart));
  if (tail.size() < kEndLength || !in.ReadExactly(tailStart, tail.data(), tail.size())) return std::nullopt;
  std::optional<std::uint64_t> endAt;
  // Starts at the last position where 22 bytes still fit and runs down to 0, so the match nearest
  // the file's end wins. A tail of exactly 22 bytes gives one pass, with i = 0.
  for (std::size_t i = tail.size() - kEndLength + 1; i-- > 0;) {
    if (IsEnd(&tail[i])) {
      endAt = tailStart + i;
      break;
    }
  }
  if (!endAt) return std::nullopt;
  // Set before the directory is looked for, so that a caller getting no result can tell a missing
  // end record from a missing directory.
  if (endFound) *endFound = true;
  const unsigned char* end = &tail[static_cast<std::size_t>(*endAt - tailStart)];
  DirectoryPlace place;
  place.endRecord = *endAt;
  std::uint64_t count = Le16(end + kEndOffEntries), dirSize = Le32(end + kEndOffDirectorySize),
                dirOffset = Le32(end + kEndOffDirectoryOffset);
  std::uint64_t dirEnd = *endAt;
  unsigned char locator[kLocatorLength], z64[kZip64EndLength];
  if (*endAt >= kLocatorLength && in.ReadExactly(*endAt - kLocatorLength, locator, sizeof locator) &&
      IsZip64Locator(locator)) {
    // The ZIP64 end record sits just before the locator; its stated offset
    // may not count a prefix.
    const std::uint64_t stated = Le64(locator + kLocOffZip64End);
    for (std::uint64_t at : {stated, *endAt - kLocatorLength - kZip64EndLength}) {
      if (at + kZip64EndLength <= size && in.ReadExactly(at, z64, sizeof z64) && IsZip64End(z64)) {
        count = Le64(z64 + kZ64OffEntries);
        dirSize = Le64(z64 + kZ64OffDirectorySize);
        dirOffset = Le64(z64 + kZ64OffDirectoryOffset);
        // The directory now ends at the ZIP64 end record, and the size-based search below must
        // count back from there.
        dirEnd = at;
        place.zip64 = true;
        break;
      }
    }
  }
  // Offsets count from the start of the ZIP data; a prefix (a
  // self-extractor's stub) shifts them all by the same amount.
  // zip -fz writing to a pipe leaves the ZIP64 marker as the offset, with
  // no ZIP64 end record: the directory is where its size places it.
  unsigned char probe[4];
  place.start = dirOffset;
  // The place worked out from the size is tried before the stated offset, as a prefix does not
  // disturb it. With dirEnd 1000, dirSize 200 and dirOffset 700, the start is 800 and the shift
  // 100.
  if (dirSize <= dirEnd && in.ReadExactly(dirEnd - dirSize, probe, 4) && IsCentral(probe)) {
    place.start = dirEnd - dirSize;
    place.shift = dirOffset < place.start && dirOffset != kMarker32 ? place.start - dirOffset : 0;
  } else if (!(in.ReadExactly(dirOffset, probe, 4) && IsCentral(probe))) {
    // An empty directory has no entry to find.
    if (!(count == 0 && dirSize == 0)) return std::nullopt;
    place.start = dirEnd;
  }
  place.end = dirEnd;
  place.count = count;
  return place;
}

}  // namespace zepra::zip

/*
 * Reads a ZIP's central directory into entries, measures the local record behind an entry, and
 * rebuilds the archive without chosen entries. ParseZip comes first: it turns stored offsets into
 * positions in the file, and the other steps index the bytes with them, so they need the very
 * bytes that were parsed. ZipLocalRecord then checks an entry against its local header before
 * ZipWithout copies it. Entries are held in local-header order for copying, while centralIndex
 * remembers the directory order for writing the new directory.
 */
#include "cmdproc/zip_archive.h"

#include <algorithm>
#include <map>

#include "formats/byte_source.h"
#include "formats/zip_records.h"
#include "platform/dos_path.h"

namespace zepra::cmd {

namespace {
constexpr std::size_t kEndRecord = zip::kEndLength, kCentralHeader = zip::kCentralLength;
}

std::string ZipListedName(std::string_view raw, std::uint16_t flags, std::string_view extra, std::string& utf8) {
  std::optional<std::string> name = zip::Utf8Name(flags, raw, extra);
  utf8 = name.value_or(std::string());
  return name ? dos::Cp932FromUnicodeName(*name) : std::string(raw);
}

// Empty parts are dropped, so "/a//b/" gives "a" and "b", and an entry without a UTF-8 name gives
// an empty list.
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
  MemorySource in(b.data(), b.size());
  return ParseZip(in, out, error);
}

// After a failure out may hold the entries read so far, so callers must look at the result before
// using it.
bool ParseZip(ByteSource& in, ZipArchive& out, std::string& error) {
  out = ZipArchive{};
  bool endFound = false;
  const std::optional<zip::DirectoryPlace> place = zip::LocateDirectory(in, &endFound);
  if (!endFound) {
    error = "not a ZIP archive";
    return false;
  }
  if (!place || place->start > place->end) {
    error = "broken central directory";
    return false;
  }
  out.zip64 = place->zip64;
  std::uint64_t at = place->start;
  zip::CentralEntry c;
  zip::LocalHeader local;
  for (std::uint64_t i = 0; i < place->count; ++i) {
    // The fixed part must fit before it is read, and the whole entry once its variable lengths are
    // known; otherwise an entry could run on into the end record.
    if (at + kCentralHeader > place->end || !zip::ReadCentralEntry(in, at, c) || at + c.Length() > place->end) {
      error = "broken central directory";
      return false;
    }
    ZipEntry e;
    e.centralStart = static_cast<std::size_t>(at);
    e.centralLength = static_cast<std::size_t>(c.Length());
    e.flags = c.flags;
    e.method = c.method;
    e.compressedSize = c.packed;
    e.dosTime = c.dosTime;
    e.dosDate = c.dosDate;
    e.crc32 = c.crc;
    e.uncompressedSize = c.original;
    // Saturating keeps an oversized offset beyond the end, where the local read fails, instead of
    // wrapping round to a low position.
    e.localOffset = SaturatingAdd(c.localOffset, place->shift);
    out.zip64 = out.zip64 || c.zip64;
    e.name = c.name;
    // The list reads names at the local headers: the listed name is the
    // local header's (the central entry's when it has none of its own).
    if (zip::ReadLocalHeader(in, e.localOffset, local) && zip::IsLocal(local.fixed) && local.name == e.name) {
      e.listed = ZipListedName(local.name, local.flags, local.extra, e.utf8);
      e.flaggedUtf8 = (local.flags & zip::kFlagUtf8) != 0;
    } else {
      e.listed = ZipListedName(e.name, e.flags, c.extra, e.utf8);
      e.flaggedUtf8 = e.IsUtf8();
    }
    e.isDirectory = !e.name.empty() && e.name.back() == '/';
    e.path = SplitMemberPath(e.listed);
    e.centralIndex = static_cast<std::size_t>(i);
    out.entries.push_back(std::move(e));
    at += c.Length();
  }
  out.centralOffset = static_cast<std::size_t>(place->start);
  out.endRecord = static_cast<std::size_t>(place->endRecord);
  // Stable, so entries sharing one local header stay in directory order and ZipWithout copies the
  // record for the first of them that is kept.
  std::stable_sort(out.entries.begin(), out.entries.end(),
                   [](const ZipEntry& x, const ZipEntry& y) { return x.localOffset < y.localOffset; });
  return true;
}

bool ZipChangeable(const ZipArchive& zip, std::string& error) {
  if (!zip.zip64) return true;
  error = "ZIP64 archives cannot be changed";
  return false;
}

// The packed size comes from the central entry, since a local header followed by a data descriptor
// may hold zero there. With a 5-byte name and no extra field the header is 35 bytes; 100 packed
// bytes make the length 135, and a descriptor would start there.
bool ZipLocalRecord(ByteSource& in, const ZipEntry& e, std::uint64_t& headerLength, std::uint64_t& length,
                    std::string& error) {
  const std::uint64_t at = e.localOffset;
  zip::LocalHeader h;
  unsigned char fixed[zip::kLocalLength];
  if (!in.ReadExactly(at, fixed, sizeof fixed) || !zip::IsLocal(fixed)) {
    error = "no local header where the directory says";
    return false;
  }
  if (!zip::ReadLocalHeader(in, at, h)) {
    error = "local header cut short";
    return false;
  }
  headerLength = h.DataStart() - at;
  // The local header must be this entry's: two entries pointing at one
  // header would put one member's data under the other's name.
  if (h.name != e.name) {
    error = "the local header names another member";
    return false;
  }
  length = SaturatingAdd(headerLength, e.compressedSize);
  if (e.flags & zip::kFlagDataDescriptor) {
    unsigned char sig[4];
    // The descriptor's signature is optional, so its 4 bytes count only when found. A failed read
    // here counts as no signature and leaves the verdict to the size check below.
    const bool signature = in.ReadExactly(SaturatingAdd(at, length), sig, 4) && zip::IsDescriptor(sig);
    const std::uint64_t body = h.hasZip64 ? zip::kDescriptorBody64 : zip::kDescriptorBody;
    length = SaturatingAdd(length, body + (signature ? 4 : 0));
  }
  // A sum that saturated is larger than the file too, so it ends here as well.
  if (SaturatingAdd(at, length) > in.Size()) {
    error = "member cut short";
    return false;
  }
  return true;
}

bool ZipLocalRecord(const Bytes& b, const ZipEntry& e, std::size_t& headerLength, std::size_t& length,
                    std::string& error) {
  MemorySource in(b.data(), b.size());
  std::uint64_t h = 0, n = 0;
  if (!ZipLocalRecord(in, e, h, n, error)) return false;
  // Both values fit size_t, as the record was found to end within b.
  headerLength = static_cast<std::size_t>(h);
  length = static_cast<std::size_t>(n);
  return true;
}

// The field goes behind the existing extra data, ahead of a central entry's comment or a local
// record's packed data. For a local record with an 8-byte name and no extra field, 9 new bytes go
// in at 38 and the extra length becomes 9.
void AddZipExtra(Bytes& record, bool central, const Bytes& field) {
  std::size_t nameAt = central ? 28 : 26;
  std::size_t fixed = central ? kCentralHeader : 30;
  std::size_t nameLength = Get16(&record[nameAt]);
  std::size_t extraLength = Get16(&record[nameAt + 2]);
  record.insert(record.begin() + static_cast<std::ptrdiff_t>(fixed + nameLength + extraLength), field.begin(),
                field.end());
  Put16(&record[nameAt + 2], static_cast<std::uint32_t>(extraLength + field.size()));
}

// drop needs one flag for each entry, and ZIP64 archives must be turned away by ZipChangeable
// beforehand. On failure out is left partly built.
bool ZipWithout(const Bytes& b, const ZipArchive& zip, const std::vector<bool>& drop, Bytes& out,
                std::string& error, ZipAdjust adjust, void* context) {
  out.clear();
  std::size_t first = zip.centralOffset;
  // Dropped entries count too, or a dropped first member would be kept as part of the stub. With
  // no entries, everything up to the directory stays.
  for (const ZipEntry& e : zip.entries) first = std::min<std::size_t>(first, e.localOffset);
  // Whatever stands before the first member (a self-extractor's stub) stays.
  out.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(first));
  std::map<std::size_t, std::size_t> moved;  // old local offset -> new
  std::vector<const ZipEntry*> kept;
  std::map<const ZipEntry*, Bytes> centrals;
  for (std::size_t i = 0; i < zip.entries.size(); ++i) {
    if (drop[i]) continue;
    const ZipEntry& e = zip.entries[i];
    kept.push_back(&e);
    Bytes centralRecord(b.begin() + static_cast<std::ptrdiff_t>(e.centralStart),
                        b.begin() + static_cast<std::ptrdiff_t>(e.centralStart + e.centralLength));
    Bytes local;
    // For a later entry on the same header, adjust is not called and its central entry is copied
    // as it was.
    bool shared = moved.count(e.localOffset) != 0;
    if (!shared) {
      std::size_t headerLength = 0, length = 0;
      if (!ZipLocalRecord(b, e, headerLength, length, error)) {
        error = e.listed + ": " + error;
        return false;
      }
      local.assign(b.begin() + static_cast<std::ptrdiff_t>(e.localOffset),
                   b.begin() + static_cast<std::ptrdiff_t>(e.localOffset + length));
    }
    if (adjust && !shared) adjust(e, local, centralRecord, context);
    centrals[&e] = std::move(centralRecord);
    if (shared) continue;
    // Taken after adjust may have resized earlier records. With a 1000-byte stub and the member at
    // 1000 dropped, the one at 1200 moves to 1000.
    moved[e.localOffset] = out.size();
    out.insert(out.end(), local.begin(), local.end());
  }
  std::sort(kept.begin(), kept.end(), [](const ZipEntry* x, const ZipEntry* y) { return x->centralIndex < y->centralIndex; });
  std::size_t central = out.size();
  for (const ZipEntry* e : kept) {
    std::size_t at = out.size();
    const Bytes& record = centrals[e];
    out.insert(out.end(), record.begin(), record.end());
    // Offsets now count from the start of out, so a prefix the old ones left out is included, here
    // and in the end record.
    Put32(&out[at + 42], static_cast<std::uint32_t>(moved[e->localOffset]));
  }
  std::size_t endAt = out.size();
  // Copying to the end of b keeps the archive comment.
  out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(zip.endRecord), b.end());
  if (out.size() < endAt + kEndRecord) {
    error = "broken end record";
    return false;
  }
  Put16(&out[endAt + 4], 0);
  Put16(&out[endAt + 6], 0);
  Put16(&out[endAt + 8], static_cast<std::uint32_t>(kept.size()));
  Put16(&out[endAt + 10], static_cast<std::uint32_t>(kept.size()));
  Put32(&out[endAt + 12], static_cast<std::uint32_t>(endAt - central));
  Put32(&out[endAt + 16], static_cast<std::uint32_t>(central));
  return true;
}

}  // namespace zepra::cmd

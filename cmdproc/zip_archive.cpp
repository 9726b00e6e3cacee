#include "cmdproc/zip_archive.h"

#include <algorithm>
#include <map>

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
    // The first such field decides, as the list reads it.
    if (id == kUnicodePath) {
      if (size < 5 || d[0] != 1 || Get32(d + 1) != Crc32(reinterpret_cast<const unsigned char*>(raw.data()), raw.size())) {
        break;
      }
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
    // The list reads names at the local headers: the listed name is the
    // local header's (the central entry's when it has none of its own).
    std::size_t local = e.localOffset;
    if (local + 30 <= b.size() && b[local] == 'P' && b[local + 1] == 'K' && b[local + 2] == 3 && b[local + 3] == 4 &&
        local + 30 + Get16(&b[local + 26]) + Get16(&b[local + 28]) <= b.size() &&
        std::string_view(reinterpret_cast<const char*>(b.data() + local + 30), Get16(&b[local + 26])) == e.name) {
      std::size_t localName = Get16(&b[local + 26]);
      std::string_view raw(reinterpret_cast<const char*>(&b[local + 30]), localName);
      std::uint16_t localFlags = Get16(&b[local + 6]);
      e.listed = ZipListedName(raw, localFlags, b.data() + local + 30 + localName, Get16(&b[local + 28]), e.utf8);
      e.flaggedUtf8 = (localFlags & 0x0800) != 0;
    } else {
      e.listed = ZipListedName(e.name, e.flags, b.data() + at + kCentralHeader + nameLength, extra, e.utf8);
      e.flaggedUtf8 = e.IsUtf8();
    }
    e.isDirectory = !e.name.empty() && e.name.back() == '/';
    e.path = SplitMemberPath(e.listed);
    e.centralLength = kCentralHeader + nameLength + extra + comment;
    e.centralIndex = i;
    out.entries.push_back(std::move(e));
    at += kCentralHeader + nameLength + extra + comment;
  }
  out.centralOffset = offset;
  out.endRecord = end;
  std::stable_sort(out.entries.begin(), out.entries.end(),
                   [](const ZipEntry& x, const ZipEntry& y) { return x.localOffset < y.localOffset; });
  return true;
}

bool ZipLocalRecord(const Bytes& b, const ZipEntry& e, std::size_t& headerLength, std::size_t& length,
                    std::string& error) {
  std::size_t at = e.localOffset;
  if (at + 30 > b.size() || b[at] != 'P' || b[at + 1] != 'K' || b[at + 2] != 3 || b[at + 3] != 4) {
    error = "no local header where the directory says";
    return false;
  }
  std::size_t nameLength = Get16(&b[at + 26]);
  headerLength = 30 + nameLength + Get16(&b[at + 28]);
  if (at + headerLength > b.size()) {
    error = "local header cut short";
    return false;
  }
  // The local header must be this entry's: two entries pointing at one
  // header would put one member's data under the other's name.
  if (std::string_view(reinterpret_cast<const char*>(&b[at + 30]), nameLength) != e.name) {
    error = "the local header names another member";
    return false;
  }
  length = headerLength + e.compressedSize;
  if (e.flags & 0x0008) {
    std::size_t d = at + length;
    bool signature = d + 4 <= b.size() && b[d] == 'P' && b[d + 1] == 'K' && b[d + 2] == 7 && b[d + 3] == 8;
    length += signature ? 16 : 12;
  }
  if (at + length > b.size()) {
    error = "member cut short";
    return false;
  }
  return true;
}

void AddZipExtra(Bytes& record, bool central, const Bytes& field) {
  std::size_t nameAt = central ? 28 : 26;
  std::size_t fixed = central ? kCentralHeader : 30;
  std::size_t nameLength = Get16(&record[nameAt]);
  std::size_t extraLength = Get16(&record[nameAt + 2]);
  record.insert(record.begin() + static_cast<std::ptrdiff_t>(fixed + nameLength + extraLength), field.begin(),
                field.end());
  Put16(&record[nameAt + 2], static_cast<std::uint32_t>(extraLength + field.size()));
}

bool ZipWithout(const Bytes& b, const ZipArchive& zip, const std::vector<bool>& drop, Bytes& out,
                std::string& error, ZipAdjust adjust, void* context) {
  out.clear();
  std::size_t first = zip.centralOffset;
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
    moved[e.localOffset] = out.size();
    out.insert(out.end(), local.begin(), local.end());
  }
  std::sort(kept.begin(), kept.end(), [](const ZipEntry* x, const ZipEntry* y) { return x->centralIndex < y->centralIndex; });
  std::size_t central = out.size();
  for (const ZipEntry* e : kept) {
    std::size_t at = out.size();
    const Bytes& record = centrals[e];
    out.insert(out.end(), record.begin(), record.end());
    Put32(&out[at + 42], static_cast<std::uint32_t>(moved[e->localOffset]));
  }
  std::size_t endAt = out.size();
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

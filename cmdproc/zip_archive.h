// The ZIP central directory as the stand-ins need it (records decoded by
// formats/zip_records.h): each entry's stored name as raw bytes, its flags,
// sizes and time, in local-header order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cmdproc/host_files.h"
#include "cmdproc/member_path.h"
#include "formats/byte_source.h"

namespace zepra::cmd {

struct ZipEntry {
  std::string name;    // as stored, '/' separated
  std::string listed;  // the name as the list shows it (from the local header), code page 932
  std::string utf8;    // the UTF-8 name (flag or Unicode Path field), else empty
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint64_t compressedSize = 0;
  std::size_t centralStart = 0, centralLength = 0;  // the whole central entry
  std::uint16_t dosTime = 0, dosDate = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint64_t localOffset = 0;  // in the file (a prefix the offsets leave out added)
  MemberPath path;  // of the listed name
  bool isDirectory = false;
  std::size_t centralIndex = 0;  // place in the central directory
  bool flaggedUtf8 = false;  // the listed name's header has flag bit 11
  bool IsUtf8() const { return (flags & 0x0800) != 0; }
  // The host names of the stored directories and name: the UTF-8 name's own
  // components where there is one, else none (the DOS form then names it).
  std::vector<std::string> Utf8Components() const;
  std::string DosPath() const { return DosForm(path.components); }
};

struct ZipArchive {
  std::vector<ZipEntry> entries;  // sorted by local header offset
  std::size_t centralOffset = 0;  // where the central directory starts
  std::size_t endRecord = 0;      // the end-of-central-directory record
  bool zip64 = false;             // a ZIP64 end record or field: read, never rewritten
};

// The name a member is listed and named under: the UTF-8 name in code page
// 932 when the flag says UTF-8 or a Unicode Path field (version 1, CRC of
// the raw name) gives one, else the raw name. utf8 gets the UTF-8 name.
std::string ZipListedName(std::string_view raw, std::uint16_t flags, std::string_view extra, std::string& utf8);

// False with a message when no end-of-central-directory record is found or
// the directory runs past the file. ZIP64 sizes and offsets are read.
bool ParseZip(const Bytes& bytes, ZipArchive& out, std::string& error);
// The same read by offset: only the directory and the local headers.
bool ParseZip(ByteSource& in, ZipArchive& out, std::string& error);
// The rewrites write 32-bit records only: false with a message for an
// archive that needs ZIP64.
bool ZipChangeable(const ZipArchive& zip, std::string& error);

// The archive without the entries marked in drop (indices into entries):
// every kept entry's local record and central entry copied byte for byte,
// only their offsets moved. A local header two entries share is kept once.
// adjust, when given, may change a kept entry's local record (header, data,
// descriptor) and central entry before they are placed.
using ZipAdjust = void (*)(const ZipEntry& entry, Bytes& local, Bytes& central, void* context);
bool ZipWithout(const Bytes& bytes, const ZipArchive& archive, const std::vector<bool>& drop, Bytes& out,
                std::string& error, ZipAdjust adjust = nullptr, void* context = nullptr);
// Appends an extra field record to a local header record or a central entry.
void AddZipExtra(Bytes& record, bool central, const Bytes& field);

// The bytes from an entry's local header to the end of its data (and data
// descriptor); false when they are not there or belong to another name.
bool ZipLocalRecord(const Bytes& bytes, const ZipEntry& entry, std::size_t& headerLength, std::size_t& length,
                    std::string& error);
bool ZipLocalRecord(ByteSource& in, const ZipEntry& entry, std::uint64_t& headerLength, std::uint64_t& length,
                    std::string& error);

}  // namespace zepra::cmd

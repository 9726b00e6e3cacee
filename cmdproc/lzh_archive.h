// The LZH member headers as the stand-ins need them: where each member's
// bytes lie, its stored name and directory as raw bytes, and the header
// surgery that replaces a member's data while keeping its header's names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cmdproc/host_files.h"
#include "cmdproc/member_path.h"
#include "formats/byte_source.h"

namespace zepra::cmd {

struct LzhMember {
  std::size_t start = 0;         // first header byte
  std::size_t headerLength = 0;  // bytes before the data (level 1: with extended headers)
  std::size_t end = 0;           // after the data
  int level = 0;
  std::string method;            // "-lh5-"
  std::uint32_t originalSize = 0;
  std::uint16_t crc = 0;
  std::uint8_t attribute = 0x20;
  std::int64_t mtime = 0;        // Unix seconds
  std::string name;              // stored name (levels 0 and 1 may hold a directory)
  std::string directory;         // type-2 field, FFh separated, as stored
  MemberPath path;               // directory and name split into components
  bool isDirectory = false;      // -lhd-
  bool isLink = false;           // a Unix symbolic link entry
  std::size_t DataLength() const { return end - start - headerLength; }
  std::string DosPath() const { return DosForm(path.components); }
};

struct LzhArchive {
  std::shared_ptr<ByteSource> source;  // the archive's bytes, read by offset
  std::size_t firstHeader = 0;  // bytes before it (a self-extractor's stub) are kept
  std::size_t archiveEnd = 0;   // the end mark, or the end of the file
  std::vector<LzhMember> members;
  bool truncated = false;       // a member runs past the end of the file
};

// False with a message for a file that is not an LZH archive or is cut
// short inside a header. An empty file is an empty archive. Only the
// headers are read.
bool ParseLzh(std::shared_ptr<ByteSource> source, LzhArchive& out, std::string& error);
bool ParseLzh(Bytes bytes, LzhArchive& out, std::string& error);

// A member's new content, compressed elsewhere.
struct PackedData {
  std::string method;
  std::uint32_t originalSize = 0;
  std::uint16_t crc = 0;
  std::int64_t mtime = 0;
  Bytes data;
};

// The member's header bytes with method, sizes, time and CRC replaced and its
// checksums made right again; names, directory, attributes and every other
// field stay as they were.
Bytes RepackedHeader(const LzhArchive& archive, const LzhMember& member, const PackedData& packed);
// A level-2 header for a new member stored as dosPath ("DIR\\NAME"), for
// packed.data, or for dataSize bytes of data that follow it elsewhere.
Bytes NewLevel2Header(const std::string& dosPath, const PackedData& packed);
Bytes NewLevel2Header(const std::string& dosPath, const PackedData& packed, std::uint32_t dataSize);

// The self-extractor stub: a "#!/bin/sh" script that hands the file to
// zepracmd; the archive follows it.
Bytes SelfExtractorStub(const std::string& zepracmdHostPath);

}  // namespace zepra::cmd

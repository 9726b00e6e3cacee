// The ZIP central directory as the stand-ins need it: each entry's stored
// name as raw bytes, its flags, sizes and time, in local-header order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cmdproc/host_files.h"
#include "cmdproc/member_path.h"

namespace zepra::cmd {

struct ZipEntry {
  std::string name;  // as stored, '/' separated
  std::uint16_t flags = 0;
  std::uint16_t dosTime = 0, dosDate = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint32_t localOffset = 0;
  MemberPath path;
  bool isDirectory = false;
  bool IsUtf8() const { return (flags & 0x0800) != 0; }
  std::string DosPath() const { return DosForm(path.components); }
};

struct ZipArchive {
  std::vector<ZipEntry> entries;  // sorted by local header offset
};

// False with a message when no end-of-central-directory record is found or
// the directory runs past the file.
bool ParseZip(const Bytes& bytes, ZipArchive& out, std::string& error);

}  // namespace zepra::cmd

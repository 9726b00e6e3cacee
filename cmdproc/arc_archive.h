// The ARC members as the stand-ins need them: where each member's bytes lie
// (headers decoded by formats/arc_header.h), and a header under another name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cmdproc/host_files.h"
#include "formats/arc_header.h"

namespace zepra::cmd {

struct ArcMember {
  std::size_t start = 0;
  std::size_t headerLength = 29;
  std::size_t end = 0;
  std::uint8_t method = 0;
  std::string name;  // bytes up to the NUL
  std::uint16_t dosDate = 0, dosTime = 0;
  std::uint16_t crc = 0;
  std::uint32_t originalSize = 0;
};

struct ArcArchive {
  std::shared_ptr<ByteSource> source;  // the archive's bytes, read by offset
  std::vector<ArcMember> members;
  std::size_t archiveEnd = 0;  // the end mark 1Ah 00h, or the end of the file
};

constexpr std::size_t kArcNameField = arc::kNameField;

// Only the headers are read.
bool ParseArc(std::shared_ptr<ByteSource> source, ArcArchive& out, std::string& error);
bool ParseArc(Bytes bytes, ArcArchive& out, std::string& error);

// The member's header with its name field replaced by name (at most 12
// bytes, NUL-padded).
Bytes ArcHeaderWithName(const ArcArchive& archive, const ArcMember& member, const std::string& name);

}  // namespace zepra::cmd

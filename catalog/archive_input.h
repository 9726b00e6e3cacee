// Buffered forward reading of an archive's headers: many headers come in one
// read, and skipping a member's data inside the buffer costs no system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/byte_source.h"
#include "formats/little_endian.h"
#include "platform/dos_file.h"

namespace zepra::catalog_detail {

// Large enough for the headers of many small members at once, small enough
// that a skip over large data does not read much of it.
inline constexpr std::size_t kHeaderBuffer = 16 * 1024;
// For re-reading one header.
inline constexpr std::size_t kSmallBuffer = 1024;

class ArchiveInput final : public ByteSource {
 public:
  // Closed (IsOpen() false) when the file cannot be opened.
  explicit ArchiveInput(std::string_view dosPath, std::size_t bufferSize = kHeaderBuffer);

  bool IsOpen() const { return file_.IsOpen(); }
  std::uint64_t Size() const override { return static_cast<std::uint64_t>(size_); }
  std::uint64_t Position() const { return position_; }

  // Up to count bytes; fewer at the end of the file.
  std::size_t Read(void* out, std::size_t count);
  // One byte, or -1 at the end of the file.
  int Get();
  void Seek(std::uint64_t position) { position_ = position; }
  // A skip past the largest offset stays there (the end of any file), so a
  // crafted size can never wrap the position back to an earlier header.
  void Skip(std::uint64_t count) { position_ = SaturatingAdd(position_, count); }
  std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t count) override {
    Seek(offset);
    return Read(out, count);
  }

 private:
  bool Fill();

  dos::File file_;
  std::int64_t size_ = 0;
  std::vector<unsigned char> buffer_;
  std::uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
  std::size_t bufferLength_ = 0;
  std::uint64_t position_ = 0;
};

// The stored directory of the header at offset, for listings that look up
// many rows with the archive opened once; empty as for the Member*Directory
// operations.
std::string LzhDirectoryAt(ArchiveInput& in, std::int64_t offset);
std::string ZipDirectoryAt(ArchiveInput& in, std::int64_t offset);
// The member's stored name without its directory, in full (ZIP: converted as
// the list shows it); empty when the header cannot be read.
std::string LzhLeafNameAt(ArchiveInput& in, std::int64_t offset);
std::string ZipLeafNameAt(ArchiveInput& in, std::int64_t offset);

using zepra::Le16;
using zepra::Le32;
using zepra::Le64;

}  // namespace zepra::catalog_detail

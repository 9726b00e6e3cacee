// The archive as zepracmd reads it: from its file by offset, never whole.
// Headers are read by seeking; a member's data goes to its decoder in
// chunks, so what zepracmd holds is bounded by the work, not the archive.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "cmdproc/host_files.h"
#include "formats/byte_source.h"

struct archive;

namespace zepra::cmd {

// A regular file opened for reading (a directory, FIFO or device is refused
// without blocking, as ReadHostFile refuses it).
class ArchiveFile final : public ByteSource {
 public:
  ArchiveFile() = default;
  ~ArchiveFile() override;
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;
  // False with why ("not found", "is a directory, not a file", ...).
  bool Open(const std::string& hostPath, std::string* why = nullptr);
  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t count) override;

 private:
  static constexpr std::size_t kBuffer = 64 * 1024;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::vector<unsigned char> buffer_;
  std::uint64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
};

// Bytes held in memory: an archive just made, or one handed to a parser in
// a test.
class OwnedBytes final : public ByteSource {
 public:
  explicit OwnedBytes(Bytes bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t count) override;

 private:
  Bytes bytes_;
};

// The bytes from..to of a source, read into memory (a header, or a member a
// rewrite copies).
Bytes ReadRange(ByteSource& in, std::uint64_t from, std::uint64_t to);

// A byte stream made of pieces: bytes of our own and ranges of a source,
// read in chunks (a header of ours in front of a member's data).
class Splice final : public ByteSource {
 public:
  void Add(Bytes bytes);
  void AddRange(ByteSource& in, std::uint64_t offset, std::uint64_t length);
  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t count) override;
  // Written to a new file in chunks; false when it cannot be written.
  bool WriteTo(const std::string& hostPath) const;

 private:
  struct Piece {
    std::uint64_t at = 0;  // where it starts in the stream
    std::uint64_t length = 0;
    Bytes own;
    ByteSource* source = nullptr;
    std::uint64_t offset = 0;
  };
  std::vector<Piece> pieces_;
  std::uint64_t size_ = 0;
};

// What libarchive reads a source through, in chunks and with seeking (the
// ZIP reader looks at the directory first). Declared before the reader it
// is opened on, so that it outlives it.
class ReaderFeed {
 public:
  // A chunk no bigger than the source: a small member's stream (one a
  // member, hundreds a run) is not given a megabyte to clear.
  explicit ReaderFeed(ByteSource& in)
      : in_(in), chunk_(static_cast<std::size_t>(std::clamp<std::uint64_t>(in.Size(), 1, kChunk))) {}
  ReaderFeed(const ReaderFeed&) = delete;
  ReaderFeed& operator=(const ReaderFeed&) = delete;
  // ARCHIVE_OK or libarchive's status.
  int Open(archive* a);

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  static ssize_t Read(archive*, void* self, const void** buffer);
  static std::int64_t Skip(archive*, void* self, std::int64_t request);
  static std::int64_t Seek(archive*, void* self, std::int64_t offset, int whence);
  ByteSource& in_;
  std::uint64_t position_ = 0;
  Bytes chunk_;
};

}  // namespace zepra::cmd

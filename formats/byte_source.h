// Where the header decoders read from: an archive file (the list's buffered
// input, zepracmd's file) or bytes in memory. Reads are by offset, so a
// decoder never needs more of an archive than the header it looks at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zepra {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Up to count bytes from offset; fewer at the end.
  virtual std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t count) = 0;

  bool ReadExactly(std::uint64_t offset, void* out, std::size_t count) { return ReadAt(offset, out, count) == count; }
  // count bytes from offset into text; false (text as far as read) at the end.
  bool ReadText(std::uint64_t offset, std::size_t count, std::string& text);
};

class MemorySource final : public ByteSource {
 public:
  MemorySource(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t count) override;

 private:
  const unsigned char* data_;
  std::size_t size_;
};

// a + b, or the largest offset when it would wrap: a crafted size never
// leads back to an earlier header.
inline std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

}  // namespace zepra

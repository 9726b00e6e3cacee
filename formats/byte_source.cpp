/*
 * Implements the bounded reads that shorten at the end of the data instead of failing.
 */
#include "formats/byte_source.h"

#include <algorithm>
#include <cstring>

namespace zepra {

bool ByteSource::ReadText(std::uint64_t offset, std::size_t count, std::string& text) {
  text.resize(count);
  const std::size_t got = ReadAt(offset, text.data(), count);
  text.resize(got);
  return got == count;
}

std::size_t MemorySource::ReadAt(std::uint64_t offset, void* out, std::size_t count) {
  if (offset >= size_) return 0;
  // Cannot wrap after the check above: size 10, offset 8 and count 4 give 2.
  const std::size_t n = std::min<std::uint64_t>(count, size_ - offset);
  std::memcpy(out, data_ + offset, n);
  return n;
}

}  // namespace zepra

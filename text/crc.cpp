/*
 * Computes both checksums a byte at a time from tables built at compile time, low bit first.
 */
#include "text/crc.h"

#include <array>

namespace zepra {
namespace {

template <typename T>
constexpr std::array<T, 256> ReflectedTable(T polynomial) {
  std::array<T, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    T v = static_cast<T>(i);
    for (int k = 0; k < 8; ++k) v = static_cast<T>((v & 1) ? (v >> 1) ^ polynomial : v >> 1);
    t[i] = v;
  }
  return t;
}

constexpr auto kCrc32Table = ReflectedTable<std::uint32_t>(0xEDB88320u);
constexpr auto kCrc16Table = ReflectedTable<std::uint16_t>(0xA001u);

}  // namespace

// A finished CRC can be passed back in as previous: the first inversion undoes the last one of the
// call before, and 0 starts afresh from FFFFFFFFh.
std::uint32_t Crc32(const unsigned char* data, std::size_t size, std::uint32_t previous) {
  std::uint32_t crc = previous ^ 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) crc = kCrc32Table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Nothing is inverted here, so the result feeds straight into the next call.
std::uint16_t Crc16(const unsigned char* data, std::size_t size, std::uint16_t crc) {
  for (std::size_t i = 0; i < size; ++i)
    crc = static_cast<std::uint16_t>(kCrc16Table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

}  // namespace zepra

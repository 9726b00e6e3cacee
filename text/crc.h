// The archives' checksums: CRC-16 of LZH and ARC (polynomial 8005h,
// reflected, start 0) and CRC-32 of ZIP. One copy for the readers, the
// stand-ins and the write-back check, so all three agree on every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zepra {

// previous continues a CRC over more data.
std::uint32_t Crc32(const unsigned char* data, std::size_t size, std::uint32_t previous = 0);
inline std::uint32_t Crc32(std::string_view data, std::uint32_t previous = 0) {
  return Crc32(reinterpret_cast<const unsigned char*>(data.data()), data.size(), previous);
}
std::uint16_t Crc16(const unsigned char* data, std::size_t size, std::uint16_t crc = 0);

}  // namespace zepra

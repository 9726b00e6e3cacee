// The archives' checksums against their published check values (the CRC of
// "123456789"), and continued over pieces as the stand-ins run them.
#include "text/crc.h"

#include <gtest/gtest.h>

#include <string>

namespace zepra {
namespace {

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

TEST(Crc, CheckValuesAndPieces) {
  struct Case {
    std::string data;
    std::uint16_t crc16;  // CRC-16/ARC: LZH and ARC
    std::uint32_t crc32;  // CRC-32 (ISO-HDLC): ZIP
  };
  const Case cases[] = {
      {"", 0x0000, 0x00000000},
      {"123456789", 0xBB3D, 0xCBF43926},
      {"a", 0xE8C1, 0xE8B7BE43},
      {std::string(1000, '\0'), 0x0000, 0x060B1780},
      {"The quick brown fox jumps over the lazy dog", 0xFCDF, 0x414FA339},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.size());
    EXPECT_EQ(Crc16(Bytes(c.data), c.data.size()), c.crc16);
    EXPECT_EQ(Crc32(c.data), c.crc32);
    // Continued over two pieces, as a member is checked while it is written.
    const std::size_t cut = c.data.size() / 3;
    EXPECT_EQ(Crc16(Bytes(c.data) + cut, c.data.size() - cut, Crc16(Bytes(c.data), cut)), c.crc16);
    EXPECT_EQ(Crc32(std::string_view(c.data).substr(cut), Crc32(std::string_view(c.data).substr(0, cut))), c.crc32);
  }
}

}  // namespace
}  // namespace zepra

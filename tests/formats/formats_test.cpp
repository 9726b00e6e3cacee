// The header layer on bytes built here: each LZH level, the ways a chain of
// extended headers ends, the ZIP name and ZIP64 rules, the ARC header forms.
#include <gtest/gtest.h>

#include <string>

#include "formats/arc_header.h"
#include "formats/byte_source.h"
#include "formats/little_endian.h"
#include "formats/lzh_header.h"
#include "formats/zip_records.h"
#include "text/crc.h"

namespace zepra {
namespace {

using Text = std::string;

void Add16(Text& t, unsigned v) {
  t += static_cast<char>(v & 0xFF);
  t += static_cast<char>((v >> 8) & 0xFF);
}
void Add32(Text& t, unsigned long v) {
  Add16(t, static_cast<unsigned>(v & 0xFFFF));
  Add16(t, static_cast<unsigned>(v >> 16));
}

MemorySource Source(const Text& t) { return MemorySource(reinterpret_cast<const unsigned char*>(t.data()), t.size()); }

// The 22-byte base: sizes field, checksum, method, packed, original, stamp,
// attribute, level, and the byte at 21 (name length or CRC low byte).
Text Base(int level, unsigned headerSize, unsigned long packed, unsigned long original, unsigned char at21) {
  Text b;
  b += static_cast<char>(headerSize & 0xFF);
  b += level == 2 ? static_cast<char>(headerSize >> 8) : '\0';
  b += "-lh0-";
  Add32(b, packed);
  Add32(b, original);
  Add32(b, 0x12345678);
  b += '\x20';
  b += static_cast<char>(level);
  b += static_cast<char>(at21);
  return b;
}

// One extended header as it sits in a chain: type, data, next size.
Text Ext(int type, const Text& data, unsigned next) {
  Text t(1, static_cast<char>(type));
  t += data;
  Add16(t, next);
  return t;
}

TEST(LzhHeader, EachLevelGivesItsFieldsAndWhereTheDataIs) {
  // Level 0: name "A.TXT", CRC, 3 bytes of data.
  Text l0 = Base(0, 22 + 5 + 2 - 2, 3, 3, 5) + "A.TXT";
  Add16(l0, 0xBEEF);
  l0 += "abc";
  // Level 1: name "B", CRC, OS id, chain: directory "D\xFF", end; the packed
  // size counts the chain.
  const Text dir = Ext(0x02, "D\xFF", 0);
  Text l1 = Base(1, 22 + 1 + 5 - 2, dir.size() + 2, 2, 1) + "B";
  Add16(l1, 0x1234);
  l1 += 'M';
  Add16(l1, static_cast<unsigned>(dir.size()));
  l1 += dir + "xy";
  // Level 2: total size, CRC in the base, OS id, chain: name "C.TXT", end.
  const Text name = Ext(0x01, "C.TXT", 0);
  const unsigned total = 26 + static_cast<unsigned>(name.size());
  Text l2 = Base(2, total, 1, 1, 0x34);
  l2 += '\x12';
  l2 += 'U';
  Add16(l2, static_cast<unsigned>(name.size()));
  l2 += name + "z";
  struct Case {
    const Text* bytes;
    int level;
    const char* name;
    const char* directory;
    std::uint16_t crc;
    std::uint64_t dataStart, dataLength;
    lzh::ChainEnd chain;
  } cases[] = {
      {&l0, 0, "A.TXT", "", 0xBEEF, 29, 3, lzh::ChainEnd::kNone},
      {&l1, 1, "B", "D\xFF", 0x1234, l1.size() - 2, 2, lzh::ChainEnd::kZeroSize},
      {&l2, 2, "C.TXT", "", 0x1234, total, 1, lzh::ChainEnd::kZeroSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    MemorySource in = Source(*c.bytes);
    lzh::Header h;
    ASSERT_EQ(lzh::ReadHeader(in, 0, h), lzh::ReadStatus::kHeader);
    EXPECT_EQ(h.level, c.level);
    EXPECT_EQ(h.method, "-lh0-");
    EXPECT_EQ(h.name, c.name);
    EXPECT_EQ(h.directory, c.directory);
    EXPECT_EQ(h.crc, c.crc);
    EXPECT_EQ(h.DataStart(), c.dataStart);
    EXPECT_EQ(h.DataLength(), c.dataLength);
    EXPECT_EQ(h.End(), c.bytes->size());
    EXPECT_EQ(h.chain, c.chain);
  }
}

TEST(LzhHeader, TheChainEndsAtAZeroSizeAShortSizeOrTheEndOfTheFile) {
  struct Case {
    Text chain;  // from the first size on
    lzh::ChainEnd end;
  } cases[] = {
      {Text("\0\0", 2), lzh::ChainEnd::kZeroSize},
      {Text("\x02\0", 2), lzh::ChainEnd::kShortSize},
      {Text("\x08\0\x01", 3), lzh::ChainEnd::kCutShort},
      {Text("\x05\0\x3F", 3) + "dd" + Text("\0\0", 2), lzh::ChainEnd::kZeroSize},
      {Text("\x05\0\x3F", 3) + "dd", lzh::ChainEnd::kCutShort},
      {Text("\x05\0", 2), lzh::ChainEnd::kCutShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chain.size());
    MemorySource in = Source(c.chain);
    std::uint64_t end = 0;
    EXPECT_EQ(lzh::WalkExtended(in, 0, [](unsigned char, std::uint64_t, std::size_t) { return true; }, end), c.end);
  }
  // A crafted run of 3-byte headers stops at the cap.
  Text many;
  for (int i = 0; i <= lzh::kMaxExtHeaders; ++i) many += Text("\x03\0\x3F", 3);
  MemorySource in = Source(many);
  std::uint64_t end = 0;
  EXPECT_EQ(lzh::WalkExtended(in, 0, [](unsigned char, std::uint64_t, std::size_t) { return true; }, end),
            lzh::ChainEnd::kTooMany);
}

TEST(ZipRecords, NamesZip64FieldsAndExtras) {
  const Text stored = "\x95\x5C.txt";
  Text unicode;
  unicode += '\x01';
  Add32(unicode, Crc32(stored));
  unicode += "\xE8\xA1\xA8.txt";
  Text goodField;
  Add16(goodField, zip::kExtraUnicodePath);
  Add16(goodField, static_cast<unsigned>(unicode.size()));
  goodField += unicode;
  Text badCrc = goodField;
  badCrc[5] ^= 1;
  EXPECT_EQ(zip::Utf8Name(zip::kFlagUtf8, "u.txt", ""), "u.txt");
  EXPECT_EQ(zip::Utf8Name(0, stored, goodField), "\xE8\xA1\xA8.txt");
  EXPECT_FALSE(zip::Utf8Name(0, stored, badCrc));
  EXPECT_FALSE(zip::Utf8Name(0, stored, goodField.substr(0, goodField.size() - 1)));  // runs past the end
  EXPECT_FALSE(zip::Utf8Name(0, stored, ""));

  // Only the marked central values are in the field, in their order.
  Text z64;
  Add16(z64, zip::kExtraZip64);
  Add16(z64, 16);
  Add32(z64, 0x00000001);
  Add32(z64, 0x00000001);  // 1 << 32 | 1
  Add32(z64, 0x00000002);
  Add32(z64, 0);
  std::uint64_t original = 7, packed = zip::kMarker32, offset = zip::kMarker32;
  zip::ApplyCentralZip64(z64, original, packed, offset);
  EXPECT_EQ(original, 7u);
  EXPECT_EQ(packed, 0x100000001ull);
  EXPECT_EQ(offset, 2u);
  // A local field holds both sizes when either is marked.
  original = zip::kMarker32;
  packed = 5;
  EXPECT_TRUE(zip::ApplyLocalZip64(z64, original, packed));
  EXPECT_EQ(original, 0x100000001ull);
  EXPECT_EQ(packed, 5u);
}

TEST(ArcHeader, TheFormsOfTheHeader) {
  Text full = "\x1A\x02NAME.TXT";
  full.resize(15, '\0');
  Add32(full, 3);
  Add16(full, 0x1111);
  Add16(full, 0x2222);
  Add16(full, 0xABCD);
  Add32(full, 10);
  full += "abc";
  Text old = "\x1A\x01OLD";
  old.resize(15, '\0');
  Add32(old, 2);
  Add16(old, 0);
  Add16(old, 0);
  Add16(old, 0x0102);
  old += "zz";
  struct Case {
    Text bytes;
    arc::ReadStatus status;
    std::size_t headerLength;
    std::uint32_t original;
    const char* name;
  } cases[] = {
      {full, arc::ReadStatus::kHeader, 29, 10, "NAME.TXT"},
      {old, arc::ReadStatus::kHeader, 25, 2, "OLD"},
      {Text("\x1A\0", 2), arc::ReadStatus::kEndMark, 29, 0, ""},
      {"", arc::ReadStatus::kEndMark, 29, 0, ""},
      {"PK\x03\x04", arc::ReadStatus::kNotArc, 29, 0, ""},
      {full.substr(0, 20), arc::ReadStatus::kCutShort, 29, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    MemorySource in = Source(c.bytes);
    arc::Header h;
    ASSERT_EQ(arc::ReadHeader(in, 0, h), c.status);
    if (c.status != arc::ReadStatus::kHeader) continue;
    EXPECT_EQ(h.headerLength, c.headerLength);
    EXPECT_EQ(h.originalSize, c.original);
    EXPECT_EQ(h.name, c.name);
    EXPECT_EQ(h.End(), c.bytes.size());
  }
}

}  // namespace
}  // namespace zepra

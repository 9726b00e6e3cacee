#include "text/cp932.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace zepra {
namespace {

// iconv's own answer for a whole string: nullopt where it refuses or could
// only approximate.
std::optional<std::string> Iconv(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 8, '\0');
  char* src = const_cast<char*>(in.data());
  char* dst = out.data();
  std::size_t srcLeft = in.size(), dstLeft = out.size();
  const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r != 0 || srcLeft != 0) return std::nullopt;
  out.resize(out.size() - dstLeft);
  return out;
}

// Every character both ways, against iconv itself: the tables must never
// drift from the converter they replace.
TEST(Cp932Tables, AgreeWithIconvOnEveryCharacter) {
  if (!Iconv("UTF-8", "CP932", "A")) GTEST_SKIP() << "iconv has no CP932";
  int checked = 0;
  for (int b = 0; b < 256; ++b) {
    const std::string in(1, static_cast<char>(b));
    ASSERT_EQ(Cp932ToUtf8(in), Iconv("UTF-8", "CP932", in)) << b;
  }
  for (int lead = 0x80; lead < 256; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      const std::string in{static_cast<char>(lead), static_cast<char>(trail)};
      ASSERT_EQ(Cp932ToUtf8(in), Iconv("UTF-8", "CP932", in)) << lead << " " << trail;
      ++checked;
    }
  }
  for (char32_t c = 1; c < 0x110000; c += (c < 0x10000 ? 1 : 0x1111)) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string utf8;
    AppendUtf8(utf8, c);
    ASSERT_EQ(Utf8ToCp932(utf8), Iconv("CP932", "UTF-8", utf8)) << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_GT(checked, 0);
}

TEST(Cp932Tables, WholeStringsAndTheirFaults) {
  EXPECT_EQ(Cp932ToUtf8("\x93\xfa\x96\x7b\x8c\xea.TXT"), "\u65E5\u672C\u8A9E.TXT");
  EXPECT_EQ(Cp932ToUtf8("\x95\x5C"), "\u8868");     // trail byte 5Ch
  EXPECT_EQ(Cp932ToUtf8("\xB1"), "\uFF71");         // half-width katakana
  EXPECT_EQ(Cp932ToUtf8("A\x93"), std::nullopt);    // lead byte cut short
  EXPECT_EQ(Cp932ToUtf8("\x81\x20"), std::nullopt); // no trail byte
  EXPECT_EQ(Utf8ToCp932("caf\u00E9"), std::nullopt);
  EXPECT_EQ(Utf8ToCp932("\xE6\x97"), std::nullopt); // UTF-8 cut short
  EXPECT_EQ(Utf8ToCp932("\xC0\x80"), std::nullopt); // overlong
  EXPECT_EQ(Utf8ToCp932("\u8868"), "\x95\x5C");
  EXPECT_EQ(Cp932ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace zepra

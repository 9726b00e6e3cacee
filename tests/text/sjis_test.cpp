#include "text/sjis.h"

#include <gtest/gtest.h>

namespace zepra {
namespace {

TEST(FormatDisplayName, LaysOutTheTwelveColumnForm) {
  struct Case {
    const char* name;
    const char* flag;
    const char* shown;
  } cases[] = {
      {"README.TXT", "1", "README  .TXT"},
      {"A.C", "1", "A       .C"},
      {"..", "1", ".."},
      {".", "1", "."},
      {"README.TXT", "2", "readme  .txt"},
      {"NOEXT", "1", "NOEXT"},
      {"\x95\x5C.TXT", "2", "\x95\x5C      .txt"},  // trail byte kept
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDisplayName(c.name, c.flag), c.shown) << c.name;
}

TEST(CaseChange, LeavesTrailBytesAlone) {
  std::string s = "a\x83" "a" "b\x81z";  // 83h 61h and 81h 7Ah are pairs
  EXPECT_EQ(StrUpperSjis(s), "A\x83" "a" "B\x81z");
  std::string t = "X\x83" "A" "Y";
  EXPECT_EQ(StrLowerSjis(t), "x\x83" "A" "y");
}

TEST(FixE5Marker, RestoresTheLeadByte) {
  std::string s = "\x05\x41";
  EXPECT_EQ(FixE5Marker(s), "\xE5\x41");
}

TEST(ReplaceFileName, ReplacesTheLastComponent) {
  std::string a = "C:\\DIR\\*.*";
  EXPECT_EQ(ReplaceFileName(a, "SUB"), "C:\\DIR\\SUB");
  std::string b = "A:X";
  EXPECT_EQ(ReplaceFileName(b, "Y"), "A:Y");
  std::string c = "PLAIN";
  EXPECT_EQ(ReplaceFileName(c, "NEW"), "NEW");
  std::string d = "C:\\\x95\x5C";  // 95h 5Ch is one character, not a separator
  EXPECT_EQ(ReplaceFileName(d, "N"), "C:\\N");
}

}  // namespace
}  // namespace zepra

namespace zepra {
namespace {

TEST(EqualNoCaseSjis, FoldsOnlySingleByteLetters) {
  EXPECT_TRUE(EqualNoCaseSjis("readme.txt", "README.TXT"));
  EXPECT_FALSE(EqualNoCaseSjis("README.TX", "README.TXT"));
  // 83h 41h (ア) and 83h 61h (ャ) differ only in a trail byte that looks like a letter.
  EXPECT_FALSE(EqualNoCaseSjis("\x83\x41", "\x83\x61"));
  EXPECT_TRUE(EqualNoCaseSjis("a\x95\x5C", "A\x95\x5C"));
}

}  // namespace
}  // namespace zepra

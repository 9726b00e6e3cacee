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

// The path helpers every layer uses, on the cases where copies of them
// used to disagree: '/', a trail byte 5Ch, a lead byte at the end or before
// a byte that cannot be a trail byte.
TEST(SjisPaths, SeparatorsLastComponentsPairsAndUpperCase) {
  struct Case {
    std::string text;
    bool endsWithSeparator;  // '\\' or '/'
    bool endsWithBackslash;  // '\\' only
    std::string last;
  };
  const Case cases[] = {
      {"", false, false, ""},
      {"C:\\", true, true, ""},
      {"C:", false, false, ""},
      {"C:A.TXT", false, false, "A.TXT"},
      {"DIR\\A.TXT", false, false, "A.TXT"},
      {"DIR/A.TXT", false, false, "A.TXT"},
      {"DIR/", true, false, ""},
      {"DIR\\", true, true, ""},
      {"\x95\x5C", false, false, "\x95\x5C"},            // 表: a trail byte 5Ch
      {"D\\\x95\x5C", false, false, "\x95\x5C"},
      {"\x95\x5C\\", true, true, ""},
      {"A\x95", false, false, "A\x95"},                  // a lead byte alone at the end
      {"\x95/", true, false, ""},                        // a lead byte before '/' is a single byte
      {"\x95/B", false, false, "B"},
      {"\x95 \\", true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EndsWithSeparator(c.text), c.endsWithSeparator);
    EXPECT_EQ(EndsWithSeparator(c.text, false), c.endsWithBackslash);
    EXPECT_EQ(LastComponent(c.text), c.last);
  }
  EXPECT_TRUE(IsSjisPair("\x95\x5C", 0));
  EXPECT_FALSE(IsSjisPair("\x95/", 0));
  EXPECT_FALSE(IsSjisPair("\x95 ", 0));
  EXPECT_FALSE(IsSjisPair("\x95", 0));
  EXPECT_FALSE(IsSjisPair("ab", 0));
  // Letters only, and never a trail byte that looks like one.
  EXPECT_EQ(UpperAscii("readme.txt"), "README.TXT");
  EXPECT_EQ(UpperAscii("\x83\x61z"), "\x83\x61Z");
  EXPECT_TRUE(EqualNoCaseSjis("/c", "/C"));
  // A 5Ch or 7Ch trail byte is not the character; one after a pair is.
  EXPECT_FALSE(HasSjisChar("\x95\x5C", '\\'));
  EXPECT_TRUE(HasSjisChar("\x95\x5C\\", '\\'));
  EXPECT_FALSE(HasSjisChar("\x83\x7C", '|'));
  EXPECT_TRUE(HasSjisChar("\x95 |", '|'));
  EXPECT_FALSE(HasSjisChar("", '|'));
  EXPECT_FALSE(EqualNoCaseSjis("\x83\x61", "\x83\x41"));
}

}  // namespace
}  // namespace zepra

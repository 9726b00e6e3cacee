#include <unistd.h>

#include <gtest/gtest.h>

#include "picker/path_utils.h"
#include "platform/dos_drives.h"
#include "platform/dos_path.h"
#include "platform/test_host_dir.h"

namespace zepra {
namespace {

// Drives A:, C: and D: on private directories; C:\WORK is current.
class PathUtils : public ::testing::Test {
 protected:
  void SetUp() override {
    c.Dir("WORK");
    ASSERT_EQ(::chdir(c.path().c_str()), 0);
    ASSERT_TRUE(dos::SetDriveMap("A=" + a.path() + ";C=" + c.path() + ";D=" + d.path()));
    ASSERT_EQ(dos::SetCurrentDirectory("C:\\WORK"), 0);
  }
  void TearDown() override { [[maybe_unused]] int r = ::chdir("/"); }
  test::HostDir a, c, d;
};

TEST_F(PathUtils, FullPathCases) {
  struct Case {
    const char* input;
    const char* full;
  } cases[] = {
      {"sub\\..\\data", "C:\\WORK\\DATA"},
      {"d:/Tmp/./x", "D:\\TMP\\X"},
      {"a:", "A:\\"},
      {"C:\\..", "C:\\"},
      {"c:\\tmp\\", "C:\\TMP\\"},
      {"", "C:\\WORK"},
      {"c:", "C:\\WORK"},
      {"\\x\\..\\..\\y", "C:\\Y"},
      {"c:\\a\\\\b", "C:\\A\\\\B"},
      {"readme.txt", "C:\\WORK\\README.TXT"},
      {"q:\\abs\\path", "Q:\\ABS\\PATH"},  // absolute on a missing drive: canonical
      {"q:rel", ""},
      {"q:", ""},
      // 表 (95h 5Ch) and ソ (83h 5Ch) stay whole and keep their bytes.
      {"c:\\\x95\\\\sub", "C:\\\x95\\\\SUB"},
      {"\x83\\\\a\\..", "C:\\WORK\\\x83\\"},
      {"x\\\x95\\\\..", "C:\\WORK\\X"},
      {"\x82\xa0" "b", "C:\\WORK\\\x82\xa0" "B"},
  };
  for (const auto& k : cases) EXPECT_EQ(FullPath(k.input), k.full) << k.input;
}

TEST_F(PathUtils, CurrentDirOfAndNormalisePath) {
  std::string out;
  EXPECT_TRUE(CurrentDirOf('C', out));
  EXPECT_EQ(out, "\\WORK\\");
  EXPECT_TRUE(CurrentDirOf('A', out));
  EXPECT_EQ(out, "\\");
  EXPECT_FALSE(CurrentDirOf('Q', out));
  out = "C:";
  NormalisePath("", out);
  EXPECT_EQ(out, "C:\\");
  out = "C:";
  NormalisePath("/a/./b/../c/", out);
  EXPECT_EQ(out, "C:\\A\\C\\");
}

// A component whose last byte is a trail 5Ch survives FullPath, the host
// mapping and the way back.
TEST_F(PathUtils, ShiftJisComponentRoundTrip) {
  const std::string hyou = "\x95\x5C";      // 表
  const std::string hyouUtf8 = "\xE8\xA1\xA8";
  std::string host = d.File(hyouUtf8 + "/" + hyouUtf8 + ".lzh", "x");
  std::string full = FullPath("d:\\" + hyou + "\\" + hyou + ".lzh");
  EXPECT_EQ(full, "D:\\" + hyou + "\\" + hyou + ".LZH");
  EXPECT_EQ(dos::HostPath(full), host);
  EXPECT_EQ(FullPath(dos::DosPathOf(host)), full);
  ASSERT_EQ(dos::SetCurrentDirectory("D:\\" + hyou), 0);
  EXPECT_EQ(FullPath("D:" + hyou + ".lzh"), full);
}

}  // namespace
}  // namespace zepra

/*
 * Checks where the work directory is placed and how a leftover one is removed. BuildWorkDir is
 * compared by strings alone, while RemoveTree runs on real files in a temporary directory mapped
 * as D:. A second temporary directory, reached by symbolic links from the tree, shows that the
 * removal stays inside it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/archive_stack.h"
#include "platform/dos_drives.h"
#include "platform/test_host_dir.h"

namespace zepra {
namespace {

using test::HostExists;

TEST(WorkDir, BuiltFromTmpOrTheStartDrive) {
  // Just the drive letter of tmp is used, in upper case: "t:\" gives T:. Without a drive in tmp,
  // the letter comes from start.
  struct Case {
    const char* tmp;
    const char* start;
    const char* workDir;
  } cases[] = {
      {"D:\\TEMP\\", "C:\\", "D:\\$ZEPRA$\\"},  // the root of the TMP drive, not below TEMP
      {"TEMP\\", "C:\\WORK", "C:\\$ZEPRA$\\"},
      {"", "C:\\WORK", "C:\\$ZEPRA$\\"},
      {"t:\\", "C:\\", "T:\\$ZEPRA$\\"},
      {"D:\\HOME\\", "E:\\", "D:\\$ZEPRA$\\"},  // the /C form: siblingHome stands in for TMP
  };
  for (const auto& c : cases) EXPECT_EQ(BuildWorkDir(c.tmp, c.start), c.workDir) << c.tmp;
}

class RemoveTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::chdir(d.path().c_str()), 0);
    ASSERT_TRUE(dos::SetDriveMap("C=/;D=" + d.path()));
  }
  void TearDown() override { [[maybe_unused]] int r = ::chdir("/"); }
  // A tree an earlier run left: read-only and hidden files, a hidden
  // directory, nesting, and links out to a file and a directory.
  void Leftover() {
    d.File("$ZEPRA$/$ZEPRA$.$$$");
    ::chmod(d.File("$ZEPRA$/RO.TXT", "r").c_str(), 0444);
    d.File("$ZEPRA$/.hidden", "h");
    d.File("$ZEPRA$/.git/config");
    ::chmod(d.File("$ZEPRA$/0/SUB/DEEP.LZH").c_str(), 0400);
    d.File("$ZEPRA$/\xE8\xA1\xA8/x");
    ::symlink(outsideFile.c_str(), (d / "$ZEPRA$/tofile").c_str());
    ::symlink(outside.path().c_str(), (d / "$ZEPRA$/0/todir").c_str());
  }
  test::HostDir d, outside;
  // Uses outside in its initializer, so it must stay declared after it.
  std::string outsideFile = outside.File("precious.txt", "keep");
};

TEST_F(RemoveTreeTest, RemovesEverythingAndFollowsNoLink) {
  for (const char* path : {"D:\\$ZEPRA$\\", "D:\\$ZEPRA$", "d:\\$zepra$"}) {
    // Built anew for each spelling, since the pass before removed it.
    Leftover();
    EXPECT_TRUE(RemoveTree(path)) << path;
    EXPECT_FALSE(HostExists(d / "$ZEPRA$")) << path;
    EXPECT_TRUE(HostExists(outsideFile));
    EXPECT_TRUE(HostExists(outside / "precious.txt"));
  }
}

TEST_F(RemoveTreeTest, AWorkDirThatIsALinkGoesAsALink) {
  outside.File("inner/file");
  ::symlink((outside / "inner").c_str(), (d / "$ZEPRA$").c_str());
  // A trailing slash makes a host lookup follow a link, so the backslash given here must not lead
  // the removal into inner.
  EXPECT_TRUE(RemoveTree("D:\\$ZEPRA$\\"));
  EXPECT_FALSE(HostExists(d / "$ZEPRA$"));
  EXPECT_TRUE(HostExists(outside / "inner/file"));
}

// A missing tree counts as success, so a caller need not look first.
TEST_F(RemoveTreeTest, NothingThereIsNoFailure) { EXPECT_TRUE(RemoveTree("D:\\$ZEPRA$\\")); }

}  // namespace
}  // namespace zepra

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "state/archive_stack.h"
#include "platform/dos_drives.h"
#include "platform/test_host_dir.h"

namespace zepra {
namespace {

using test::HostExists;

TEST(WorkDir, BuiltFromTmpOrTheStartDrive) {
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
  std::string outsideFile = outside.File("precious.txt", "keep");
};

TEST_F(RemoveTreeTest, RemovesEverythingAndFollowsNoLink) {
  for (const char* path : {"D:\\$ZEPRA$\\", "D:\\$ZEPRA$", "d:\\$zepra$"}) {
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
  EXPECT_TRUE(RemoveTree("D:\\$ZEPRA$\\"));
  EXPECT_FALSE(HostExists(d / "$ZEPRA$"));
  EXPECT_TRUE(HostExists(outside / "inner/file"));
}

// U+301C and U+FF5E (and U+2212 and U+FF0D) share one DOS name, 8160h
// (817Ch); the DOS name leads to the U+FF5E (U+FF0D) entry. When that one
// is a link out, neither the directory nor the file that shares its name may
// lead the walk through it, whatever order find first gives them.
TEST_F(RemoveTreeTest, ANameSharedWithALinkNeverLeadsOut) {
  const std::string waveDash = "\xE3\x80\x9C", fullTilde = "\xEF\xBD\x9E";
  const std::string minus = "\xE2\x88\x92", fullMinus = "\xEF\xBC\x8D";
  ::chmod(outsideFile.c_str(), 0444);
  struct Case {
    std::string real, link;
    bool directory;
  } cases[] = {
      {waveDash, fullTilde, true},
      {fullTilde, waveDash, true},
      {minus, fullMinus, false},
      {fullMinus, minus, false},
  };
  for (const auto& c : cases) {
    if (c.directory)
      d.File("$ZEPRA$/" + c.real + "/inner.txt");
    else
      d.File("$ZEPRA$/" + c.real, "x");
    std::string target = c.directory ? outside.path() : outsideFile;
    ASSERT_EQ(::symlink(target.c_str(), (d / ("$ZEPRA$/" + c.link)).c_str()), 0);
    RemoveTree("D:\\$ZEPRA$");
    EXPECT_TRUE(HostExists(outsideFile)) << c.real;
    struct stat st {};
    ASSERT_EQ(::stat(outsideFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u) << c.real;
    std::filesystem::remove_all(d / "$ZEPRA$");
  }
}

// Directories left without write permission (as an archive's stored modes
// may leave them) are emptied too. Run as an ordinary user: root writes
// everywhere anyway.
TEST_F(RemoveTreeTest, ReadOnlyDirectoriesAreEmptiedToo) {
  d.File("$ZEPRA$/0/SUB/DEEP.TXT");
  d.File("$ZEPRA$/0/TOP.TXT");
  EXPECT_EXIT(
      {
        if (::geteuid() == 0) {
          const uid_t nobody = 65534;
          for (const auto& e : std::filesystem::recursive_directory_iterator(d.path()))
            if (::lchown(e.path().c_str(), nobody, nobody) != 0) std::_Exit(10);
          if (::chown(d.path().c_str(), nobody, nobody) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            std::_Exit(11);
        }
        ::chmod((d / "$ZEPRA$/0/SUB").c_str(), 0555);
        ::chmod((d / "$ZEPRA$/0").c_str(), 0555);
        RemoveTree("D:\\$ZEPRA$\\");
        std::_Exit(HostExists(d / "$ZEPRA$") ? 2 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RemoveTreeTest, NothingThereIsNoFailure) { EXPECT_TRUE(RemoveTree("D:\\$ZEPRA$\\")); }

}  // namespace
}  // namespace zepra

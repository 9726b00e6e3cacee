// The file names of one directory read a piece at a time: the first ones in
// the order of the names as shown, whatever the directory's size, with only
// the entries handed out looked at further.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_drives.h"
#include "platform/dos_find.h"
#include "platform/dos_path.h"
#include "platform/dos_tree_walk.h"
#include "platform/test_host_dir.h"

namespace zepra::dos {
namespace {

class FileNameReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SetDriveMap("C=" + c.path())); }
  void TearDown() override { [[maybe_unused]] int r = ::chdir("/"); }

  void MakeFiles(const std::string& dir, int count) {
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "F%05d.TXT", (i * 7919) % count);
      const int f = ::open((c / (dir + "/" + name)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      ASSERT_GE(f, 0);
      ::close(f);
    }
  }
  static std::vector<std::string> Names(const std::vector<FindEntry>& entries) {
    std::vector<std::string> out;
    for (const FindEntry& e : entries) out.push_back(e.name);
    return out;
  }

  test::HostDir c;
};

TEST_F(FileNameReaderTest, TheFirstNamesOfALargeDirectoryHoldingFewAtATime) {
  c.Dir("BIG/SUB");  // a directory: never a file name
  MakeFiles("BIG", 3000);
  c.File("BIG/.HIDDEN");
  ASSERT_EQ(::symlink("SUB", (c / "BIG/A_LINK").c_str()), 0);  // to a directory: left out once looked at
  ASSERT_EQ(::symlink("F00000.TXT", (c / "BIG/B_LINK").c_str()), 0);  // to a file: a file
  FileNameReader reader = FileNameReader::Open("C:\\BIG", kAttrArchive, false, 3);
  ASSERT_TRUE(reader.IsOpen());
  ASSERT_TRUE(reader.ReadMore(FileNameReader::kFirstLook));
  EXPECT_FALSE(reader.Complete());
  EXPECT_LT(reader.CountRead(), 100u);  // a first look is some names
  while (reader.ReadMore()) {
  }
  EXPECT_TRUE(reader.Complete());
  EXPECT_EQ(Names(reader.First(3)), (std::vector<std::string>{"B_LINK", "F00000.TXT", "F00001.TXT"}));
  // Without a stat a link is taken for a file.
  EXPECT_EQ(Names(reader.Glance(2)), (std::vector<std::string>{"A_LINK", "B_LINK"}));
}

TEST_F(FileNameReaderTest, CaseTwinsAnywhereInTheDirectoryGetTheirNames) {
  c.Dir("T");
  MakeFiles("T", 2000);
  c.File("T/f00001.txt");  // a twin of F00001.TXT, after it in byte order
  FileNameReader reader = FileNameReader::Open("C:\\T", kAttrArchive, false, 3);
  while (reader.ReadMore()) {
  }
  const std::vector<std::string> names = Names(reader.First(4));
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "F00000.TXT");
  EXPECT_EQ(names[1], "F00001.TXT");
  EXPECT_EQ(names[2].substr(0, 7), "f00001~");  // mangled, sorted right after its twin
  EXPECT_EQ(names[3], "F00002.TXT");
  EXPECT_EQ(HostPath("C:\\T\\" + names[2]), c / "T/f00001.txt");
}

TEST_F(FileNameReaderTest, AttributesOfTheEntriesHandedOut) {
  c.Dir("D");
  c.File("D/PLAIN.TXT", "abc");
  c.File("D/RO.TXT");
  ASSERT_EQ(::chmod((c / "D/RO.TXT").c_str(), 0444), 0);
  c.File("D/.DOT");
  ASSERT_EQ(::mkfifo((c / "D/PIPE").c_str(), 0600), 0);
  FileNameReader plain = FileNameReader::Open("C:\\D", kAttrArchive);
  while (plain.ReadMore()) {
  }
  const std::vector<FindEntry> first = plain.First(10);
  ASSERT_EQ(Names(first), (std::vector<std::string>{"PLAIN.TXT", "RO.TXT"}));
  EXPECT_EQ(first[0].attributes, kAttrArchive);
  EXPECT_EQ(first[0].size, 3);
  EXPECT_EQ(first[1].attributes, kAttrArchive | kAttrReadOnly);
  FileNameReader all = FileNameReader::Open("C:\\D", kAttrArchive | kAttrHidden | kAttrSystem);
  while (all.ReadMore()) {
  }
  EXPECT_EQ(Names(all.First(10)), (std::vector<std::string>{".DOT", "PIPE", "PLAIN.TXT", "RO.TXT"}));
  EXPECT_FALSE(FileNameReader::Open("C:\\MISSING", kAttrArchive).IsOpen());
}

}  // namespace
}  // namespace zepra::dos

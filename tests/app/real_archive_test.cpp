// The loop over archives made by jlha, read by the real readers: the path
// peek and a missing archive.
#include "app/main_loop_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/dos_drives.h"
#include "platform/dos_path.h"

namespace zepra::testing {
namespace {

namespace fs = std::filesystem;

class RealArchiveTest : public LoopTest {
 protected:
  void SetUp() override {
    if (std::system("command -v jlha >/dev/null 2>&1") != 0) GTEST_SKIP() << "jlha is not installed";
    ASSERT_TRUE(dos::InitDosLayer(dos::DosLayerMode::Tool));
    std::string pattern = (fs::temp_directory_path() / "zepra-listui-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    LoopTest::SetUp();
  }
  void TearDown() override {
    LoopTest::TearDown();
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  // An LZH archive of readme.txt and src/main.c; its DOS path.
  std::string MakeLzh() {
    fs::create_directories(dir_ / "src");
    std::ofstream(dir_ / "readme.txt") << "hello\n";
    std::ofstream(dir_ / "src" / "main.c") << "int main() { return 0; }\n";
    const std::string command = "cd '" + dir_.string() + "' && jlha a test.lzh readme.txt src/main.c >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dos::DosPathOf((dir_ / "test.lzh").string());
  }

  // A ZIP archive of readme.txt and docs/guide.doc; its DOS path.
  std::string MakeZip() {
    fs::create_directories(dir_ / "docs");
    std::ofstream(dir_ / "readme.txt") << "hello\n";
    std::ofstream(dir_ / "docs" / "guide.doc") << "guide\n";
    const std::string command = "cd '" + dir_.string() + "' && zip -q test.zip readme.txt docs/guide.doc >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dos::DosPathOf((dir_ / "test.zip").string());
  }

  fs::path dir_;
};

TEST_F(RealArchiveTest, ShiftShowsTheStoredPathOfTheMember) {
  archiveStack.levelPath[0] = MakeLzh();
  std::string peek;
  std::uint8_t peekAttr = 0;
  console_->SetExhaustedHandler([&] {
    peek = Text(4, 2, 24);
    peekAttr = Attr(17, 2);
    console_->HoldShift(0);
    Press({Letter('q')});
  });
  Press({kDown});
  console_->HoldShift(kLeftShift);
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(Text(4, 6, 12), "MAIN    .C  ");
  EXPECT_EQ(Attr(4, 5), colorScheme.fileName);
  // Directory and full name.
  EXPECT_EQ(peek, "\x88\xB3\x8F\x6B\xCA\xDF\xBD    : SRC\\MAIN.C ");  // 圧縮ﾊﾟｽ
  EXPECT_EQ(peekAttr, colorScheme.value);
  // Row 2 is back once Shift is up.
  EXPECT_EQ(Text(4, 2, 9), "\x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9 ");  // 圧縮ﾌｧｲﾙ
  EXPECT_EQ(Text(17, 2, 8), "TEST.LZH");
}

// A name the list cut is shown whole even without a directory; a short one
// without a directory shows nothing.
TEST_F(RealArchiveTest, ShiftShowsALongNameWhole) {
  std::ofstream(dir_ / "averylongname.text") << "long\n";
  std::ofstream(dir_ / "short.txt") << "short\n";
  const std::string command = "cd '" + dir_.string() + "' && jlha a long.lzh averylongname.text short.txt >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  archiveStack.levelPath[0] = dos::DosPathOf((dir_ / "long.lzh").string());
  std::vector<std::string> peeks;
  console_->SetExhaustedHandler([&] {
    peeks.push_back(Text(4, 2, 32));
    console_->HoldShift(0);
    Press(peeks.size() == 1 ? std::initializer_list<Stroke>{kDown} : std::initializer_list<Stroke>{Letter('q')});
    if (peeks.size() == 1) console_->HoldShift(kLeftShift);
  });
  console_->HoldShift(kLeftShift);
  EXPECT_EQ(RunLoop(), 0);
  ASSERT_EQ(peeks.size(), 2u);
  EXPECT_EQ(Text(4, 5, 12), "AVERYLONGNAM");
  EXPECT_EQ(peeks[0], "\x88\xB3\x8F\x6B\xCA\xDF\xBD    : AVERYLONGNAME.TEXT ");  // 圧縮ﾊﾟｽ
  EXPECT_EQ(peeks[1].substr(0, 9), "\x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9 ");  // 圧縮ﾌｧｲﾙ: no peek
}

TEST_F(RealArchiveTest, ShiftShowsTheStoredPathOfAZipMember) {
  if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "zip is not installed";
  archiveStack.levelPath[0] = MakeZip();
  std::string peek;
  console_->SetExhaustedHandler([&] {
    peek = Text(4, 2, 24);
    console_->HoldShift(0);
    Press({Letter('q')});
  });
  Press({kDown});
  console_->HoldShift(kRightShift);
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(loopState.kind, ArchiveKind::Zip);
  EXPECT_EQ(Text(4, 6, 12), "GUIDE   .DOC");
  EXPECT_EQ(Attr(4, 6), 0xB0);  // directoryName 0Bh under the bar
  EXPECT_EQ(peek, "\x88\xB3\x8F\x6B\xCA\xDF\xBD    : DOCS\\GUIDE.");  // 圧縮ﾊﾟｽ
  EXPECT_EQ(Text(17, 2, 8), "TEST.ZIP");
}

TEST_F(RealArchiveTest, MissingArchiveShowsMessageFiveAndEnds) {
  archiveStack.levelPath[0] = dos::DosPathOf((dir_ / "none.lzh").string());
  std::string message;
  console_->SetExhaustedHandler([&] {
    message = Text(23, 11, 37);
    Press({kEnter});
  });
  EXPECT_EQ(RunLoop(), 1);
  EXPECT_EQ(message,
            "      \x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1.      ");
}

// The member search looks at the stored directory as jlha and zip wrote it.
TEST_F(RealArchiveTest, SearchFindsAMemberByItsStoredDirectory) {
  for (const bool zip : {false, true}) {
    SCOPED_TRACE(zip);
    archiveStack.levelPath[0] = zip ? MakeZip() : MakeLzh();
    int found = -1;
    console_->SetExhaustedHandler([&] {
      if (found >= 0) return;
      found = listState.current;
      Press({kEnter, Letter('q')});
    });
    // "src/m" or "docs/g": only the member in the directory holds it.
    Press({{'/', scan::Slash}});
    for (char c : std::string(zip ? "docs/g" : "src/m")) Press({{static_cast<std::uint8_t>(c), 0}});
    EXPECT_EQ(RunLoop(), 0);
    EXPECT_EQ(found, 1);
  }
}

}  // namespace
}  // namespace zepra::testing

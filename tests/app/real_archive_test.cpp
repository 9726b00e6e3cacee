// The loop over archives made by jlha, read by the real readers: the path
// peek and a missing archive.
#include "app/main_loop_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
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

// The archive changed on disk between the list and a command: the command
// is not carried out; a box says so, the archive is read again and the new
// list shown, and only a command given on that list is carried out. A
// removed archive ends as a missing one.
TEST_F(RealArchiveTest, AnArchiveChangedUnderTheListIsReadAgainBeforeAnyCommand) {
  ASSERT_EQ(std::system("command -v zip >/dev/null 2>&1"), 0) << "zip is needed";
  const std::string kChanged = "  \x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9\x82\xAA\x95\xCF\x8D\x58\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD.";
  const std::string kNotFound = "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1.";
  struct Change {
    const char* what;
    std::function<void(const fs::path& dir)> apply;
    int membersAfter;  // -1: gone
  } changes[] = {
      {"a member deleted by another run",
       [](const fs::path& d) { std::system(("cd '" + d.string() + "' && jlha d test.lzh readme.txt >/dev/null 2>&1").c_str()); },
       1},
      {"replaced by another archive",
       [](const fs::path& d) {
         std::system(("cd '" + d.string() + "' && jlha a other.lzh readme.txt src/main.c other.txt >/dev/null 2>&1 && mv other.lzh test.lzh").c_str());
       },
       3},
      {"replaced by a link to another archive",
       [](const fs::path& d) {
         std::system(("cd '" + d.string() + "' && jlha a other.lzh other.txt >/dev/null 2>&1 && ln -sf other.lzh test.lzh").c_str());
       },
       1},
      {"the same bytes with another stamp",
       [](const fs::path& d) {
         struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
         ::utimensat(AT_FDCWD, (d / "test.lzh").c_str(), times, 0);
       },
       2},
      {"removed", [](const fs::path& d) { fs::remove(d / "test.lzh"); }, -1},
  };
  const Stroke keys[] = {Letter('d'), Letter('u'), Letter('e'), Letter('v'), kF9};
  for (const Change& change : changes) {
    for (const Stroke& key : keys) {
      SCOPED_TRACE(std::string(change.what) + " / scan " + std::to_string(key.scan));
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      std::ofstream(dir_ / "other.txt") << "other\n";
      archiveStack = ArchiveStack{};
      archiveStack.levelPath[0] = MakeLzh();
      RecordCommands();
      commands_.clear();
      int stage = 0;
      std::string box, second;
      int membersShown = -2;
      std::size_t commandsBefore = 99;
      console_->SetExhaustedHandler([&] {
        switch (stage++) {
          case 0:
            change.apply(dir_);
            Press({key});
            break;
          case 1:
            box = Text(23, 11, 37);
            commandsBefore = commands_.size();
            Press({kEnter});
            break;
          case 2:
            second = Text(23, 11, 37);
            membersShown = loopState.memberCount;
            // The same command on the new list is carried out; a missing
            // archive's box takes one key and ends.
            if (change.membersAfter < 0) {
              Press({kEnter});
            } else {
              Press({key, Letter('q')});
            }
            break;
          default:
            Press({Letter('q'), kEnter});
        }
      });
      const int code = RunLoop();
      EXPECT_NE(box.find(kChanged), std::string::npos) << box;
      EXPECT_EQ(commandsBefore, 0u);
      if (change.membersAfter < 0) {
        EXPECT_EQ(code, 1);
        EXPECT_NE(second.find(kNotFound), std::string::npos) << second;
        EXPECT_TRUE(commands_.empty());
      } else {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(membersShown, change.membersAfter);
        EXPECT_EQ(commands_.size(), 1u);
      }
    }
  }
}

// A name longer than the system takes gets its own box and line, not the
// missing file's.
TEST_F(RealArchiveTest, APathLongerThanTheSystemAllowsSaysSo) {
  const std::string dir = dos::DosPathOf(dir_.string());
  for (const std::string& name : {std::string(300, 'A') + ".LZH", std::string(20, 'B') + std::string(5000, 'C')}) {
    archiveStack = ArchiveStack{};
    archiveStack.levelPath[0] = dir + "\\" + name;
    std::string message;
    console_->SetExhaustedHandler([&] {
      message = Text(23, 11, 37);
      Press({kEnter});
    });
    EXPECT_EQ(RunLoop(), 1);
    EXPECT_NE(message.find("\xCA\xDF\xBD\x96\xBC\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7."), std::string::npos)
        << message;
  }
}

}  // namespace
}  // namespace zepra::testing

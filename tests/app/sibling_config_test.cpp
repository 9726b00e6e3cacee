/*
 * Checks how ImportSiblingConfig turns a DORVEKV.CNF into the global option, command and color
 * settings. A test builds the bytes with Cnf, the fixture writes them into a temporary host
 * directory mapped as drive H:, and the import reads them back through that DOS path. The results
 * land in process-wide globals, so SetUp resets them before a test runs.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "state/color_scheme.h"
#include "state/program_state.h"
#include "app/sibling_config.h"
#include "platform/dos_drives.h"
#include "platform/test_host_dir.h"

namespace zepra {
namespace {

// DORVEKV.CNF of 2958 bytes of 'x' with the given bytes set.
class Cnf {
 public:
  // The filler is 0x77 rather than zero, so a text field that a test leaves unset holds no
  // terminator.
  Cnf() : bytes_(2958, '\x77') {}
  Cnf& At(std::size_t offset, std::string_view text) {
    // Overwrites in place, so later offsets stay put. A plain literal ends at its first NUL on
    // becoming a string_view; text with NULs inside must come as a std::string with a length.
    bytes_.replace(offset, text.size(), text);
    return *this;
  }
  Cnf& Size(std::size_t n) {
    bytes_.resize(n);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class SiblingConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::chdir(home.path().c_str()), 0);
    ASSERT_TRUE(dos::SetDriveMap("H=" + home.path()));
    SetDefaultColors();
    // Values these tests do not expect back, so a match shows that the import wrote the setting,
    // even with no file there.
    editorCommand = pagerCommand = "unset";
    startupOptions.askExtractPath = '?';
  }
  void TearDown() override { [[maybe_unused]] int r = ::chdir("/"); }
  void Import(const Cnf& cnf) {
    home.File("DORVEKV.CNF", cnf.bytes());
    ImportSiblingConfig("H:\\");
  }
  test::HostDir home;
};

TEST_F(SiblingConfig, ReadsTheFixedOffsets) {
  Import(Cnf()
             .At(33, "0")
             .At(57, std::string("mi -n\0garbage", 13))
             .At(118, std::string("less\0", 5))
             .At(194, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15")
             .At(2935, "\x21\x22\x23")
             .At(2938, "\x30\x31\x32\x33\x34\x35\x36\x37\x38\x39\x3A\x3B\x3C\x3D\x3E\x3F")
             .At(2954, "\x41\x42\x43\x44"));
  EXPECT_EQ(startupOptions.askExtractPath, '0');
  EXPECT_EQ(editorCommand, "mi -n");
  EXPECT_EQ(pagerCommand, "less");
  const ColorScheme& c = colorScheme;
  // The bytes count up from 1 at offset 194, so a value is its offset less 193: directoryName,
  // 0x06, is byte 199.
  EXPECT_EQ(c.systemFileName, 0x01);
  EXPECT_EQ(c.hiddenFileName, 0x02);
  EXPECT_EQ(c.attrFileName, 0x03);
  EXPECT_EQ(c.fileName, 0x04);
  EXPECT_EQ(c.directoryName, 0x06);  // byte 198 is not used
  EXPECT_EQ(c.label, 0x08);
  EXPECT_EQ(c.value, 0x09);
  EXPECT_EQ(c.windowFrame, 0x0A);
  EXPECT_EQ(c.windowTitle, 0x0B);
  EXPECT_EQ(c.normalText, 0x0C);
  EXPECT_EQ(c.keyLabel, 0x0D);
  EXPECT_EQ(c.selection, 0x0E);
  EXPECT_EQ(c.inputField, 0x0F);
  EXPECT_EQ(c.viewerText, 0x11);
  EXPECT_EQ(c.viewerLine, 0x12);
  EXPECT_EQ(c.viewerEof, 0x13);
  EXPECT_EQ(c.tagMark, 0x14);
  EXPECT_EQ(c.clock, 0x15);
  EXPECT_EQ(c.title, 0x21);
  EXPECT_EQ(c.treeItem, 0x23);
  EXPECT_EQ(c.palette[0], 0x30);
  EXPECT_EQ(c.palette[15], 0x3F);
  EXPECT_EQ(c.windowBackground, 0x43);  // byte 2956, not 2954
  EXPECT_EQ(c.shadow, 0x44);
}

TEST_F(SiblingConfig, PagerFieldEmptyOrBlankGivesTheBuiltInViewer) {
  Import(Cnf().At(118, std::string(54, '\0')));
  EXPECT_EQ(pagerCommand, "REVUZ");
  Import(Cnf().At(118, std::string(" less\0", 6)));
  EXPECT_EQ(pagerCommand, "REVUZ");
}

TEST_F(SiblingConfig, MissingOrShortFileKeepsSensibleValues) {
  ImportSiblingConfig("H:\\");
  EXPECT_EQ(startupOptions.askExtractPath, '1');
  EXPECT_EQ(editorCommand, "VZ");
  EXPECT_EQ(pagerCommand, "REVUZ");
  EXPECT_EQ(colorScheme.fileName, ColorScheme{}.fileName);
  // The cut at 140 keeps offsets 33 and 57 but ends before the colors at 194, so those stay at
  // their defaults.
  Import(Cnf().At(33, "0").At(57, std::string("ed\0", 3)).At(118, "less").Size(140));
  EXPECT_EQ(startupOptions.askExtractPath, '0');
  EXPECT_EQ(editorCommand, "ed");
  EXPECT_EQ(pagerCommand, "REVUZ");  // the field runs past the end
  EXPECT_EQ(colorScheme.systemFileName, ColorScheme{}.systemFileName);
  EXPECT_EQ(colorScheme.shadow, ColorScheme{}.shadow);
}

}  // namespace
}  // namespace zepra

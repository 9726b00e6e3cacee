#include <gtest/gtest.h>

#include "app/startup.h"

namespace zepra {
namespace {

TEST(CommandLine, StandaloneForms) {
  struct Case {
    std::vector<std::string> args;
    bool valid;
    const char* editor;
    const char* pager;
  } cases[] = {
      {{}, false, "", ""},
      {{"A.LZH"}, true, "VZ", "REVUZ"},
      {{"A.LZH", "/Emi"}, true, "mi", "REVUZ"},
      {{"A.LZH", "/emi"}, true, "mi", "REVUZ"},  // the switch in lower case
      {{"A.LZH", "/E"}, true, "", "REVUZ"},
      {{"A.LZH", "/Pless"}, true, "VZ", "less"},
      {{"A.LZH", "/Emi", "/pless"}, true, "mi", "less"},
      {{"A.LZH", "/Pless", "/Emi"}, false, "", ""},  // the other order
      {{"A.LZH", "mi"}, false, "", ""},
      {{"A.LZH", "/Xmi"}, false, "", ""},
      {{"A.LZH", "xxED", "yyPG", "ignored"}, true, "ED", "PG"},  // four: from the third character
      {{"A.LZH", "/E1", "/P2", "x", "y"}, false, "", ""},
  };
  for (const auto& c : cases) {
    CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.valid, c.valid) << c.args.size();
    EXPECT_FALSE(line.slashC);
    if (c.valid) {
      EXPECT_EQ(line.editor, c.editor);
      EXPECT_EQ(line.pager, c.pager);
    }
  }
}

// --help and --version alone ask for that; anywhere else they are what the
// line makes of them.
TEST(CommandLine, HelpAndVersionAlone) {
  CommandLine line = ParseCommandLine({"--help"});
  EXPECT_TRUE(line.help);
  EXPECT_FALSE(line.version);
  line = ParseCommandLine({"--version"});
  EXPECT_TRUE(line.version);
  EXPECT_FALSE(line.help);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help", "x"}, {"A.LZH", "--help"}, {"--version", "/Emi", "/Pless", "x", "y"}}) {
    line = ParseCommandLine(args);
    EXPECT_FALSE(line.help || line.version) << args.size();
    EXPECT_FALSE(line.valid) << args.size();
  }
  line = ParseCommandLine({"--helpful.lzh"});
  EXPECT_FALSE(line.help);
  EXPECT_TRUE(line.valid);
  line = ParseCommandLine({"--help", "D:\\HOME\\", "/C"});  // the sibling's form names an archive
  EXPECT_FALSE(line.help);
  EXPECT_TRUE(line.slashC);
}

TEST(CommandLine, SlashCForm) {
  CommandLine line =
      ParseCommandLine({"C:\\A.LZH", "D:\\HOME\\", "1", "05", "x", "0", "4", "6abc", "2", "0", "/c"});
  ASSERT_TRUE(line.valid);
  EXPECT_TRUE(line.slashC);
  ASSERT_EQ(line.positional.size(), 10u);
  EXPECT_EQ(line.positional[1], "D:\\HOME\\");
  EXPECT_EQ(line.positional[7], "6abc");
  // A short /C line: the missing positions are empty.
  line = ParseCommandLine({"A.LZH", "D:\\HOME\\", "/C"});
  ASSERT_TRUE(line.valid);
  EXPECT_EQ(line.positional[1], "D:\\HOME\\");
  EXPECT_EQ(line.positional[9], "");
  EXPECT_EQ(line.positionalGiven, 2u);
  // Without the sibling's home: the usage text.
  for (const auto& args : std::vector<std::vector<std::string>>{{"A.LZH", "/C"}, {"/c"}, {"A.LZH", "", "1", "/C"}}) {
    line = ParseCommandLine(args);
    EXPECT_TRUE(line.slashC) << args.size();
    EXPECT_FALSE(line.valid) << args.size();
  }
}

}  // namespace
}  // namespace zepra

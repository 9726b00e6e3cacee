// Finding a member by name in the list: the typed search moving the cursor,
// Esc putting it back, the repeats; the path peek by key; the full stored
// name beside the frame on a wide terminal.
#include "app/main_loop_fixture.h"

#include <utility>

#include "listui/member_search.h"

namespace zepra::testing {
namespace {

constexpr std::string_view kSearchCaption = "\xCC\xA7\xB2\xD9\x96\xBC\x8C\x9F\x8D\xF5";  // ﾌｧｲﾙ名検索
constexpr std::string_view kNoMatch = "\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";  // 見つかりません
constexpr std::string_view kPathCaption = "\x88\xB3\x8F\x6B\xCA\xDF\xBD";  // 圧縮ﾊﾟｽ

const Stroke kSlash{'/', scan::Slash};

// 512 members F0000.DAT ... F0511.DAT.
std::vector<MemberEntry> FiveHundredTwelve() {
  std::vector<MemberEntry> rows;
  for (int i = 0; i < 512; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.DAT", i);
    rows.push_back(Member(name));
  }
  return rows;
}

std::vector<Stroke> Typed(std::string_view text) {
  std::vector<Stroke> out;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') {
      out.push_back(Letter(c));
    } else {
      out.push_back({static_cast<std::uint8_t>(c), 0});
    }
  }
  return out;
}

class MemberSearchTest : public LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    rememberedMemberSearch.clear();
    RecordCommands();
  }
  void Keys(std::initializer_list<Stroke> strokes) { Press(strokes); }
  void Keys(const std::vector<Stroke>& strokes) {
    for (const Stroke& s : strokes) console_->PushKey(s.character, s.scan, s.shift);
  }
  // Runs the loop; at the point where the script runs out the screen is
  // looked at through check, then q ends the program.
  void RunThenLook(const std::function<void()>& check) {
    console_->SetExhaustedHandler([&] {
      check();
      Press({kEnter, Letter('q')});
    });
    EXPECT_EQ(RunLoop(), 0);
  }
};

TEST_F(MemberSearchTest, TheCursorMovesAsTheNameIsTypedAndEscPutsItBack) {
  UseMembers(FiveHundredTwelve());
  // Start on the second page, member 95 (column 4, row 10).
  Keys({kPgDn, kDown, kDown, kDown, kDown, kDown, kSlash});
  Keys(Typed("f04"));
  int afterF04 = -1;
  std::string caption, typed, details;
  RunThenLook([&] {
    afterF04 = listState.current;
    caption = Text(4, 2, 10);
    typed = Text(14, 2, 6);
    details = Text(4, 23, 12);
  });
  // From member 95 on, the first name holding F04 is F0400 (page 5).
  EXPECT_EQ(afterF04, 400);
  EXPECT_EQ(caption, kSearchCaption);
  EXPECT_EQ(typed, " : f04");  // as typed
  EXPECT_EQ(details, "F0400.DAT   ");
  // Enter kept it, q ended the program there.
  EXPECT_EQ(listState.current, 400);
  EXPECT_EQ(listState.pageFirst, 360);
  EXPECT_EQ(listState.cursorColumn, 36);
  EXPECT_EQ(listState.cursorRow, 9);
  EXPECT_EQ(Text(36, 9, 12), "F0400   .DAT");  // 400 = 360 + 2 x 18 + 4
}

TEST_F(MemberSearchTest, EscPutsTheCursorBackAndRowTwoComesBack) {
  UseMembers(FiveHundredTwelve());
  Keys({kPgDn, kRight, kSlash});
  Keys(Typed("f0500"));
  int during = -1;
  console_->SetExhaustedHandler([&] {
    during = listState.current;
    Press({kEsc, Letter('q')});
  });
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(during, 500);
  EXPECT_EQ(listState.current, 90 + 18);
  EXPECT_EQ(listState.pageFirst, 90);
  EXPECT_EQ(listState.cursorColumn, 20);
  EXPECT_EQ(listState.cursorRow, 5);
  EXPECT_EQ(Text(20, 5, 12), "F0108   .DAT");
  EXPECT_EQ(Text(4, 2, 9), "\x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9 ");  // 圧縮ﾌｧｲﾙ
  EXPECT_TRUE(commands_.empty());
}

TEST_F(MemberSearchTest, NextAndPreviousMatchGoRoundTheEnd) {
  // M005, M015 and M025 hold "5.D".
  UseMembers(NumberedMembers(30));
  const Stroke kShiftN{'N', scan::N, kLeftShift};
  const std::vector<Stroke> steps = {Letter('n'), Letter('n'), Letter('n'), kShiftN, kShiftN};
  Keys({kSlash});
  Keys(Typed("5.d"));
  Keys({kEnter});
  std::vector<int> seen;
  std::size_t next = 0;
  // One key at a time, the cursor noted after each.
  std::function<void()> step = [&] {
    seen.push_back(listState.current);
    if (next < steps.size()) {
      Press({steps[next++]});
    } else if (next++ == steps.size()) {
      Press({Letter('q')});
    }
  };
  console_->SetExhaustedHandler([&] { step(); });
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(seen, (std::vector<int>{5, 15, 25, 5, 25, 15}));
  EXPECT_EQ(rememberedMemberSearch, "5.d");
}

TEST_F(MemberSearchTest, TypedTextAndRepeatsTable) {
  // Each row: the keys after the list is up, the member the cursor ends on,
  // and whether row 2 says nothing was found when the script runs out.
  struct Case {
    std::vector<Stroke> keys;
    int current;
    bool notFound;
  };
  const Stroke kShiftN{'N', scan::N, kLeftShift};
  std::vector<Case> cases = {
      {{kSlash, Letter('m'), {'0', 0}, {'2', 0}, kEnter}, 20, false},
      {{kSlash, Letter('m'), {'0', 0}, {'2', 0}, kEnter, Letter('n')}, 21, false},
      {{kSlash, Letter('m'), {'0', 0}, {'2', 0}, kEnter, kShiftN}, 29, false},
      {{kSlash, {'2', 0}, {'9', 0}, {'9', 0}}, 29, true},  // no member: stays on the last found, says so
      {{kSlash, {'2', 0}, {'9', 0}, {'9', 0}, kBackSpace}, 29, false},           // back to "29"
      {{kSlash, {'2', 0}, {'9', 0}, kBackSpace, kBackSpace}, 0, false},          // empty: where it began
      {{kDown, kSlash, {'0', 0}, {'0', 0}, {'1', 0}, kDown}, 2, false},          // Down ends it and moves
      {{kSlash, Letter('m'), {'0', 0}, {'2', 0}, {'7', 0}, kTab}, 27, false},    // Tab ends it and tags
      {{Letter('n')}, 0, false},                                                // nothing typed yet
      {{kSlash, Letter('q'), Letter('q'), kEnter, Letter('n')}, 0, true},       // n with no match says so
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    rememberedMemberSearch.clear();
    UseMembers(NumberedMembers(30));
    Keys(cases[k].keys);
    int current = -1;
    bool notFound = false, looked = false;
    console_->SetExhaustedHandler([&] {
      if (std::exchange(looked, true)) return;
      current = listState.current;
      notFound = Text(4, 2, 10) == kSearchCaption &&
                 console_->Display().size() > 0 &&
                 [&] {
                   for (int c = 17; c < 70; ++c)
                     if (Text(c, 2, static_cast<int>(kNoMatch.size())) == kNoMatch) return true;
                   return false;
                 }();
      // Enter ends the search or the message (a View only recorded), q quits.
      Press({kEnter, Letter('q')});
    });
    EXPECT_EQ(RunLoop(), 0);
    EXPECT_EQ(current, cases[k].current);
    EXPECT_EQ(notFound, cases[k].notFound);
  }
}

TEST_F(MemberSearchTest, StoredNamesAreSearchedWithEitherSeparator) {
  std::vector<MemberEntry> rows = {Member("README.TXT"), Member("README.TXT", true), Member("README.TXT", true)};
  const std::vector<std::string> stored = {"README.TXT", "doc\\readme.txt", "src\\readme.txt"};
  EXPECT_FALSE(MemberMatches(rows[0], stored[0], "src/"));
  EXPECT_TRUE(MemberMatches(rows[2], stored[2], "src/"));
  EXPECT_TRUE(MemberMatches(rows[2], stored[2], "SRC\\README"));
  EXPECT_TRUE(MemberMatches(rows[1], stored[1], "readme.t"));
  // A double-byte character never matches at a trail byte: 表 is 95 5C.
  MemberEntry japanese = Member("A.TXT");
  EXPECT_FALSE(MemberMatches(japanese, "\x95\x5C.TXT", "\\"));
  EXPECT_TRUE(MemberMatches(japanese, "\x95\x5C.TXT", "\x95\x5C"));
  // Shift-JIS text typed into the search.
  EXPECT_FALSE(MemberMatches(japanese, "\x93\xFA\x96\x7B.TXT", "\x96\x7B\x8C\xEA"));
  EXPECT_TRUE(MemberMatches(japanese, "\x93\xFA\x96\x7B.TXT", "\x96\x7B"));
}

TEST_F(MemberSearchTest, PeekKeyShowsThePathUntilTheNextKeyWhichIsDispatched) {
  UseMembers({Member("A.TXT"), Member("B.TXT", true)});
  std::string peek;
  Keys({kDown, Letter('p')});
  console_->SetExhaustedHandler([&] {
    peek = Text(4, 2, 10);
    Press({kF8, Letter('p'), kEsc, Letter('q')});
  });
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(peek.substr(0, 7), kPathCaption);
  // F8 closed the peek and asked to delete; p and Esc closed the second.
  EXPECT_EQ(commands_, std::vector<Operation>{scan::F8});
  EXPECT_EQ(Text(4, 2, 9), "\x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9 ");  // 圧縮ﾌｧｲﾙ
}

TEST_F(MemberSearchTest, WideTerminalShowsTheStoredNameRightOfTheFrameOnly) {
  console_ = &bios::UseHeadlessConsole(120, 25);
  DrawListScreen();
  UseMembers(FiveHundredTwelve());
  std::vector<std::uint16_t> before;
  std::string margin, inside;
  Keys({kDown, kDown});
  console_->SetExhaustedHandler([&] {
    margin = Text(101, 23, 12);
    inside = Text(24, 23, 12);
    Press({Letter('q')});
  });
  EXPECT_EQ(RunLoop(), 0);
  // ColumnOffset 20: the frame ends at column 100; the fake archive has no
  // file, so the stored name is the list's.
  EXPECT_EQ(margin, " F0002.DAT  ");
  EXPECT_EQ(inside, "F0002.DAT   ");
  EXPECT_EQ(Attr(102, 23), kDetailsLineAttribute);
  EXPECT_EQ(Text(100, 23, 1), Text(100, 10, 1));  // the frame is untouched
}

TEST_F(MemberSearchTest, WidePathIsCutAtItsStartAndClearedOnShorterOnes) {
  console_ = &bios::UseHeadlessConsole(100, 25);  // 10 cells right of the frame
  DrawListScreen();
  DrawWidePath(10, "VERY\\LONG\\DIR\\NAME.TXT");
  EXPECT_EQ(Text(91, 10, 10), " ..AME.TXT");
  DrawWidePath(10, "A.TXT");
  EXPECT_EQ(Text(91, 10, 10), " A.TXT    ");
  // A double-byte character is never cut: 日本語 before .TXT.
  DrawWidePath(10, "\x93\xFA\x96\x7B\x8C\xEA\x93\xFA.TXT");
  EXPECT_EQ(Text(91, 10, 10), " ..\x93\xFA.TXT ");
}

// F1 in the help window turns to the page of the keys added to the list and
// back; the first page stays as it was; the key that closes it is carried out.
TEST_F(MemberSearchTest, HelpTurnsToThePageOfTheAddedKeys) {
  UseMembers(NumberedMembers(5));
  std::vector<std::string> seen;
  int stops = 0;
  console_->SetExhaustedHandler([&] {
    ++stops;
    if (stops == 1) {
      seen.push_back(Text(24, 6, 24));
      seen.push_back(Text(24, 10, 25));
      seen.push_back(Text(24, 11, 10));
      seen.push_back(Text(50, 22, 9));
      Press({kF1});
    } else if (stops == 2) {
      seen.push_back(Text(24, 6, 12));
      seen.push_back(Text(50, 22, 9));
      Press({kF1});
    } else if (stops == 3) {
      seen.push_back(Text(24, 6, 12));
      Press({kF8, Letter('q')});
    }
  });
  Press({kF1, kF1});
  EXPECT_EQ(RunLoop(), 0);
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[0], "/         : \xCC\xA7\xB2\xD9\x96\xBC\x82\xCC\x8C\x9F\x8D\xF5");  // ﾌｧｲﾙ名の検索
  EXPECT_EQ(seen[1], "T         : \x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9\x82\xCC\xC3\xBD\xC4");  // 圧縮ﾌｧｲﾙのﾃｽﾄ
  EXPECT_EQ(seen[2], "          ");  // the rest of the page is blank
  EXPECT_EQ(seen[3], " F1:\x91\x4F\x95\xC5 ");  // F1:前頁
  EXPECT_EQ(seen[4], "F1 ,H     : ");
  EXPECT_EQ(seen[5], " F1:\x8E\x9F\x95\xC5 ");  // F1:次頁
  EXPECT_EQ(seen[6], "/         : ");
  EXPECT_EQ(commands_, std::vector<Operation>{scan::F8});
}

// T reaches the archive commands as the test of the members.
TEST_F(MemberSearchTest, TIsTheTestCommand) {
  UseMembers(NumberedMembers(5));
  Press({Letter('t'), Ctrl('t'), Letter('q')});
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(commands_, std::vector<Operation>{operation::Test});
  EXPECT_EQ(OperationOfKey(scan::T), operation::Test);
}

}  // namespace
}  // namespace zepra::testing

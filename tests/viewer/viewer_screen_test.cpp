// The viewer on the headless console: what a person sees after a script of
// keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "state/color_scheme.h"
#include "state/program_state.h"
#include "viewer/view_texts.h"
#include "viewer/viewer.h"
#include "viewer_fixture.h"

namespace zepra::viewer_test {
namespace {

namespace keys = testing::keys;
using testing::ExpectText;
using testing::HeadlessScreen;

std::string X(int n) { return std::string(static_cast<std::size_t>(n), 'x'); }

// Long and short lines with a few letters to find, double-byte text among them.
std::string SearchLikeFile() {
  std::string text;
  for (int i = 1; i <= 120; ++i) text += RowName(i) + (i % 7 ? " \x93\xFA\x96\x7B" : " a") + std::string(i % 90, 'z') + "\n";
  return text;
}

// Every cell of the row in one attribute.
::testing::AssertionResult RowInAttribute(int row, std::uint8_t attribute) {
  for (int c = 1; c <= textScreen.Columns; ++c)
    if (textScreen.AttrAt(c, row) != attribute)
      return ::testing::AssertionFailure() << "row " << row << " column " << c << " has attribute 0x" << std::hex
                                           << int{textScreen.AttrAt(c, row)};
  return ::testing::AssertionSuccess();
}

using FrameTest = ViewerTest;

TEST_F(FrameTest, TitleLineKeyBarAndCountersOfAnEmptyFile) {
  Screen(80, 25);
  View("", {});
  const int r = textScreen.LastRow;
  EXPECT_EQ(CharAt(1, 1), '\x06');  // a rule
  EXPECT_EQ(textScreen.AttrAt(1, 1), colorScheme.windowFrame);
  ExpectText(3, 1, viewer_text::kTitle, colorScheme.windowTitle);
  ExpectText(25, 1, "VIEW.TXT] ", colorScheme.windowTitle);
  ExpectText(64, 1, " 8", colorScheme.windowTitle);
  ExpectText(66, 1, "     1/    1 ", colorScheme.windowTitle);
  EXPECT_EQ(CharAt(79, 1), '\x06');
  ExpectText(18, r, "Esc", colorScheme.keyLabel);
  ExpectText(21, r, viewer_text::kQuit, colorScheme.normalText);
  ExpectText(71, r, "F1", colorScheme.keyLabel);
  ExpectText(73, r, viewer_text::kHelpCaption, colorScheme.normalText);
  EXPECT_EQ(CharAt(16, r), '\x06');
  EXPECT_EQ(CharAt(80, r), '\x06');
  for (int row = 2; row < r; ++row) EXPECT_EQ(ShownRow(row), "") << row;
  // The frame is drawn with the window background taken as 0, and put back.
  EXPECT_EQ(colorScheme.windowBackground, 0x10);
}

TEST_F(FrameTest, RightHandItemsKeepTheirDistanceFromTheEdge) {
  Screen(100, 25);
  startupOptions.nameCase = "2";
  View("a", {});
  ExpectText(25, 1, "view.txt] ");
  ExpectText(84, 1, " 8");
  ExpectText(86, 1, "     1/    1 ");
  ExpectText(38, textScreen.LastRow, "Esc");
  ExpectText(91, textScreen.LastRow, "F1");
  EXPECT_EQ(CharAt(100, textScreen.LastRow), '\x06');
}

TEST_F(FrameTest, AFileThatCannotBeOpenedDrawsNothing) {
  HeadlessScreen& screen = Screen();
  screen.Key(keys::Esc);
  ViewFile("C:\\NO\\SUCH\\FILE.TXT");
  EXPECT_EQ(screen.Console().PendingEntries(), 1u);
  EXPECT_EQ(HeadlessScreen::RowText(1), std::string(80, ' '));
}

TEST_F(FrameTest, LongNamesStopBeforeTheClock) {
  Screen();
  std::string path = FileWith("a", "a_rather_long_file_name.txt");
  screen_->Key(keys::Esc);
  ViewFile(path);
  ExpectText(25, 1, "A_RATHER_LON] ");
}

TEST_F(FrameTest, NarrowShortAndWideScreensKeepEverythingOnTheScreen) {
  struct Size {
    int columns, rows;
  } sizes[] = {{40, 12}, {60, 20}, {79, 24}, {132, 43}};
  for (const Size& size : sizes) {
    Screen(size.columns, size.rows);
    View(SearchLikeFile(), {keys::F1, keys::Esc, keys::Char('j'), keys::Char('5'), keys::Enter, keys::Char('f'),
                            keys::Char('a'), keys::Enter, keys::PgDn, keys::Shifted(keys::Down), keys::Up,
                            keys::End, keys::Tab, keys::PgDn, keys::Char('b'), keys::Char('0'), keys::Enter});
    EXPECT_EQ(CharAt(size.columns, textScreen.LastRow), '\x06') << size.columns << "x" << size.rows;
    EXPECT_EQ(ShownRow(2).substr(7, 3), "0  ") << size.columns << "x" << size.rows;  // a dump row
  }
}

TEST_F(FrameTest, RowsBelowAShortFileAndTheNotFoundLineAreBlankOnAVeryWideScreen) {
  Screen(300, 25);
  auto fillScreen = [] {
    for (int row = 1; row <= textScreen.LastRow; ++row) PutText(1, row, std::string(300, 'Q'), 0x07, 300);
  };
  fillScreen();
  View("a", {});
  for (int row = 3; row < textScreen.LastRow; ++row) EXPECT_EQ(ShownRow(row), "") << row;

  std::string line;
  screen_->Console().SetExhaustedHandler([&] {
    line = HeadlessScreen::RowText(23);
    screen_->Key(keys::Esc);
  });
  fillScreen();
  View("a", {keys::Char('l')}, true, kNoEsc);  // a repeat before any string: not found
  EXPECT_EQ(line, viewer_text::kNotFound + std::string(300 - std::string(viewer_text::kNotFound).size(), ' '));
}

TEST_F(FrameTest, ScreensWithoutATextAreaTakeEveryKeyAndEndOnEsc) {
  for (int rows : {2, 3}) {  // LastRow 1 and 2: no row lies between the title and the key bar
    Screen(80, rows);
    startupOptions.viewerBarRow = "05";
    RememberedSearchText = "row 050";
    View(NumberedLines(100), {keys::Down, keys::Up, keys::Shifted(keys::Down), keys::Shifted(keys::Up), keys::PgDn,
                              keys::PgUp, keys::End, keys::Home, keys::Ctrl('x'), keys::Char('j'), keys::Char('l'),
                              keys::Char('h'), keys::F1, keys::Esc});
    EXPECT_EQ(screen_->Console().PendingEntries(), 0u) << rows;
    EXPECT_EQ(CharAt(80, textScreen.LastRow), '\x06') << rows;  // the key bar's last rule
  }
}

using RenderTest = ViewerTest;

TEST_F(RenderTest, LineEndsAndTheTotal) {
  View("a\r\nb\nc\rd", {});
  EXPECT_EQ(ShownRow(2), "a");
  EXPECT_EQ(ShownRow(3), "b");
  EXPECT_EQ(ShownRow(4), "c");
  EXPECT_EQ(ShownRow(5), "d");
  EXPECT_EQ(ShownRow(6), "");
  EXPECT_EQ(TotalCounter(), "    4");
  EXPECT_EQ(PositionCounter(), "    1");
  EXPECT_TRUE(RowInAttribute(2, colorScheme.viewerText));
}

TEST_F(RenderTest, DoubleByteCharacterAtTheLastColumnMovesWhole) {
  View(X(79) + "\x93\xFA\x96\x7B", {});
  EXPECT_EQ(HeadlessScreen::RowText(2), X(79) + " ");
  EXPECT_EQ(ShownRow(3), "\x93\xFA\x96\x7B");
}

TEST_F(RenderTest, EndOfFileMarkerAndEndMarks) {
  View("a\r\n\x1A", {});
  ExpectText(1, 3, "[EOF]", static_cast<std::uint8_t>(colorScheme.viewerEof * 16));
  EXPECT_EQ(textScreen.AttrAt(6, 3), colorScheme.viewerText);

  startupOptions.viewerLineEnds = "2";
  View("ab\n\ncd", {});
  ExpectText(1, 2, "ab", colorScheme.viewerText);
  ExpectText(3, 2, "\x1B", colorScheme.viewerEof);
  ExpectText(1, 3, "\x1B", colorScheme.viewerEof);
  EXPECT_EQ(ShownRow(4), "cd");
}

TEST_F(RenderTest, TabSwitchesToTheDumpAndBack) {
  std::string bytes;
  for (int i = 0; i < 16; ++i) bytes += static_cast<char>(i);
  View(bytes + "ABCD", {keys::Tab});
  EXPECT_EQ(ShownRow(2), "00000000  00 01 02 03 04 05 06 07-08 09 0A 0B 0C 0D 0E 0F  | ................ |");
  EXPECT_EQ(ShownRow(3).substr(0, 21), "00000010  41 42 43 44");
  EXPECT_EQ(ShownRow(4), "");
  EXPECT_EQ(TotalCounter(), "    2");
  ExpectText(25, 1, "VIEW.TXT] ");

  View(bytes, {keys::Tab, keys::Tab});
  EXPECT_EQ(ShownRow(2), "^@^A^B^C^D^E^F^G^H");
}

TEST_F(RenderTest, TheKeysFourAndEightChangeTheTabWidth) {
  View("a\tb", {keys::Char('4')});
  EXPECT_EQ(ShownRow(2), "a   b");
  ExpectText(64, 1, " 4");
  View("a\tb", {keys::Char('4'), keys::Char('4')});
  EXPECT_EQ(ShownRow(2), "a   b");  // the current width: nothing
  View("a\tb", {keys::Char('4'), keys::Char('8')});
  EXPECT_EQ(ShownRow(2), "a       b");
  startupOptions.viewerTabWidth = "1";
  View("a\tb", {});
  EXPECT_EQ(ShownRow(2), "a   b");
}

TEST_F(RenderTest, TabInTheMiddleOfALongFileStartsAgainAtTheTop) {
  View(NumberedLines(300), {keys::PgDn, keys::PgDn, keys::Tab});
  EXPECT_EQ(ShownRow(2).substr(0, 8), "00000000");
  EXPECT_EQ(PositionCounter(), "    1");
}

using MovementTest = ViewerTest;

TEST_F(MovementTest, PageDownOntoTheLastPage) {
  const int r = textScreen.LastRow;  // 24 on 80x25
  const int rows = 2 * (r - 2);       // L = 2 x (R - 2) - 1
  View(NumberedLines(rows), {keys::PgDn});
  EXPECT_EQ(ShownRow(2), RowName(r - 1));  // row index R - 2
  EXPECT_EQ(ShownRow(r - 1), RowName(rows));
  EXPECT_EQ(PositionCounter(), "   23");
  View(NumberedLines(rows), {keys::PgDn, keys::PgDn});  // the last row is at the bottom: nothing
  EXPECT_EQ(ShownRow(2), RowName(r - 1));
}

TEST_F(MovementTest, PageUpHomeAndEnd) {
  View(NumberedLines(100), {keys::End});
  EXPECT_EQ(ShownRow(23), RowName(100));
  View(NumberedLines(100), {keys::End, keys::PgUp});
  EXPECT_EQ(ShownRow(2), RowName(100 - 21 - 22));
  View(NumberedLines(100), {keys::PgDn, keys::PgDn, keys::PgUp, keys::PgUp, keys::PgUp});
  EXPECT_EQ(ShownRow(2), RowName(1));
  View(NumberedLines(100), {keys::End, keys::Home});
  EXPECT_EQ(ShownRow(2), RowName(1));
  View(NumberedLines(100), {keys::Ctrl('c'), keys::Ctrl('c'), keys::Ctrl('r')});
  EXPECT_EQ(ShownRow(2), RowName(23));
  View(NumberedLines(100), {keys::End, keys::Ctrl('z')});
  EXPECT_EQ(ShownRow(2), RowName(1));
  View(NumberedLines(100), {keys::Right, keys::Right, keys::Left});
  EXPECT_EQ(ShownRow(2), RowName(23));
}

TEST_F(MovementTest, ScrollingOneAndTwoRows) {
  View(NumberedLines(100), {keys::Down, keys::Down, keys::Up});
  EXPECT_EQ(ShownRow(2), RowName(2));
  EXPECT_EQ(ShownRow(23), RowName(23));
  View(NumberedLines(100), {keys::Shifted(keys::Down)});
  EXPECT_EQ(ShownRow(2), RowName(3));
  EXPECT_EQ(ShownRow(22), RowName(23));
  EXPECT_EQ(ShownRow(23), RowName(24));
  EXPECT_EQ(PositionCounter(), "    3");
  View(NumberedLines(100), {keys::Ctrl('x'), keys::Ctrl('x'), keys::Ctrl('x'), keys::Ctrl('e')});
  EXPECT_EQ(ShownRow(2), RowName(3));
  View(NumberedLines(100), {keys::PgDn, keys::Shifted(keys::Up)});
  EXPECT_EQ(ShownRow(2), RowName(21));
  EXPECT_EQ(ShownRow(3), RowName(22));
}

TEST_F(MovementTest, ShiftedScrollsAtTheEnds) {
  // One row below the screen: Shift+Down acts as End, Down then does nothing.
  View(NumberedLines(23), {keys::Shifted(keys::Down)});
  EXPECT_EQ(ShownRow(2), RowName(2));
  View(NumberedLines(23), {keys::Shifted(keys::Down), keys::Down});
  EXPECT_EQ(ShownRow(2), RowName(2));
  EXPECT_EQ(ShownRow(23), RowName(23));
  // With the top row 1, Shift+Up acts as Home.
  View(NumberedLines(100), {keys::Down, keys::Shifted(keys::Up)});
  EXPECT_EQ(ShownRow(2), RowName(1));
  EXPECT_EQ(ShownRow(3), RowName(2));
}

TEST_F(MovementTest, AFileShorterThanTheScreenDoesNotMove) {
  View(NumberedLines(5), {keys::PgDn, keys::Down, keys::End, keys::Char('j'), keys::Enter});
  // J opened no prompt, so Enter ended the view and the final Esc is left.
  EXPECT_EQ(screen_->Console().PendingEntries(), 1u);
  EXPECT_EQ(ShownRow(2), RowName(1));
  EXPECT_EQ(ShownRow(6), RowName(5));
  EXPECT_EQ(ShownRow(7), "");
  EXPECT_EQ(PositionCounter(), "    1");
}

TEST_F(MovementTest, BarRowFiveOnATwentyFiveRowScreen) {
  Screen(80, 26);  // LastRow 25
  startupOptions.viewerBarRow = "05";
  View(NumberedLines(100), {});
  EXPECT_TRUE(RowInAttribute(6, colorScheme.viewerLine));
  EXPECT_EQ(ShownRow(6), RowName(5));
  EXPECT_EQ(PositionCounter(), "    5");
  EXPECT_TRUE(RowInAttribute(5, colorScheme.viewerText));

  View(NumberedLines(100), {keys::Down});
  EXPECT_TRUE(RowInAttribute(6, colorScheme.viewerLine));
  EXPECT_EQ(ShownRow(6), RowName(6));
  EXPECT_TRUE(RowInAttribute(5, colorScheme.viewerText));  // the old bar row moved up, repainted
  EXPECT_EQ(ShownRow(5), RowName(5));
  EXPECT_EQ(PositionCounter(), "    6");

  View(NumberedLines(100), {keys::End});
  EXPECT_EQ(PositionCounter(), "   82");  // top row 78, the bar on its fifth row
}

TEST_F(MovementTest, EndDuringLoadingWaitsForTheWholeFile) {
  Screen();
  View(NumberedLines(3000, "line %05d"), {keys::End, keys::PgDn}, /*idleFirst=*/false, kNoEsc);
  EXPECT_EQ(ShownRow(23), RowName(3000, "line %05d"));
  EXPECT_EQ(ShownRow(2), RowName(3000 - 21, "line %05d"));
  EXPECT_EQ(TotalCounter(), " 3000");
}

TEST_F(MovementTest, NoKeyIsReadBeforeTheFirstScreenIsUp) {
  // 22 rows of 80 bytes: the first screen needs several polls' worth of
  // bytes. An Esc waiting from the start ends the view only after it.
  View(NumberedLines(300, "%-79d"), {}, /*idleFirst=*/false);
  EXPECT_EQ(ShownRow(2), "1");
  EXPECT_EQ(ShownRow(23), "22");
}

TEST_F(MovementTest, KeysDuringLoadingActOnTheLoadedPart) {
  // The keys arrive at the polls after bytes 256 and 512. The first PgDn
  // finds 23 rows (the last page of those); by the second, 46 are loaded.
  View(NumberedLines(3000, "line %05d"), {keys::PgDn, keys::PgDn}, /*idleFirst=*/false);
  EXPECT_EQ(ShownRow(2), RowName(24, "line %05d"));
}

TEST_F(MovementTest, HelpWindowThenACommand) {
  HeadlessScreen& screen = Screen();
  std::string helpTitle;
  screen.Console().SetExhaustedHandler([&] {
    helpTitle = HeadlessScreen::Text(9, 5, 16);  // B = (24 - 17) / 2 = 3
    screen.Keys({keys::PgDn, keys::Esc});
  });
  View(NumberedLines(100), {keys::F1}, true, kNoEsc);
  EXPECT_EQ(helpTitle, viewer_text::kHelpTitle);
  EXPECT_EQ(ShownRow(2), RowName(23));  // the help closed and the page moved

  Screen();
  View(NumberedLines(100), {keys::F1, keys::Esc});  // Esc closes the help; the second Esc ends the view
  EXPECT_EQ(ShownRow(2), RowName(1));
  EXPECT_EQ(ShownRow(5), RowName(4));  // the cells under the window are back

  // Two Esc keys already waiting when the help reads the first (as a
  // terminal sends a quick double press in one go): the first closes the
  // help, the second goes with the rest of the type-ahead, the viewer stays.
  Screen();
  int exhausted = 0;
  screen_->Console().SetExhaustedHandler([&] {
    screen_->Key(keys::Esc);
    if (++exhausted == 1) screen_->Console().PushTypedAhead(0x1B, scan::Esc);
  });
  View(NumberedLines(100), {keys::F1}, true, kNoEsc);
  EXPECT_EQ(exhausted, 2);  // the view ended only on the Esc given after the help had closed
}

// Past the 9,999 and 32,000 rows of the DOS memory: every row is there.
TEST_F(MovementTest, EveryRowOfALongFileIsShown) {
  View(NumberedLines(40050, "line %05d"), {keys::End});
  EXPECT_EQ(TotalCounter(), "40050");
  EXPECT_EQ(ShownRow(23), RowName(40050, "line %05d"));
}

// A Shift-JIS text of 200,001 lines: its last line at End and found by a
// search, the dump's last offset at End; the counters take six digits.
TEST_F(MovementTest, AShiftJisTextOf200001LinesToItsEndAndItsLastOffset) {
  const char* format = "%06d \x8D\x73\x96\xDA\x82\xCC\x93\xFA\x96\x7B\x8C\xEA";  // 行目の日本語
  const std::string text = NumberedLines(200001, format);
  // Each group of keys comes once the file is loaded (the keys run out only
  // after far more polls than the load makes); Esc after the last.
  auto viewAfterLoads = [&](std::vector<std::vector<testing::ScriptedKey>> groups) {
    Screen();
    std::size_t next = 0;
    screen_->Console().SetExhaustedHandler([&] {
      if (next < groups.size()) {
        for (const testing::ScriptedKey& key : groups[next]) screen_->Key(key);
        ++next;
      } else {
        screen_->Key(keys::Esc);
      }
    });
    View(text, {}, false, kNoEsc);
  };
  viewAfterLoads({{keys::End}});
  EXPECT_EQ(ShownRow(23), RowName(200001, format));
  EXPECT_EQ(ShownRow(2), RowName(199980, format));
  EXPECT_EQ(testing::HeadlessScreen::Text(62, 1, 17), " 8 199980/200001 ");

  // The jump takes a six-digit row number.
  viewAfterLoads({{keys::Char('j'), keys::Char('1'), keys::Char('5'), keys::Char('0'), keys::Char('0'), keys::Char('0'),
                   keys::Char('0'), keys::Enter}});
  EXPECT_EQ(ShownRow(2), RowName(150000, format));

  viewAfterLoads({{keys::Char('f'), keys::Char('2'), keys::Char('0'), keys::Char('0'), keys::Char('0'),
                   keys::Char('0'), keys::Char('1'), keys::Enter}});
  bool found = false;
  for (int row = 2; row <= 23; ++row) found = found || ShownRow(row) == RowName(200001, format);
  EXPECT_TRUE(found);

  const std::size_t lastOffset = (text.size() - 1) / 16 * 16;
  char offset[24];
  std::snprintf(offset, sizeof offset, "%08zX", lastOffset);
  viewAfterLoads({{keys::Tab}, {keys::End}});
  EXPECT_EQ(ShownRow(23).substr(0, 8), offset);
  const std::string rows = std::to_string((text.size() + 15) / 16);
  const int digits = static_cast<int>(rows.size());
  EXPECT_EQ(testing::HeadlessScreen::Text(78 - digits, 1, digits), rows);
}

using JumpTest = ViewerTest;

TEST_F(JumpTest, StarEmptyAndNumbers) {
  Screen(80, 26);  // LastRow 25: 23 text rows
  View(NumberedLines(200), {keys::Char('j'), keys::Char('*'), keys::Enter});
  EXPECT_EQ(ShownRow(24), RowName(200));
  View(NumberedLines(200), {keys::PgDn, keys::Char('j'), keys::Enter});
  EXPECT_EQ(ShownRow(2), RowName(1));
  View(NumberedLines(200), {keys::Char('j'), keys::Char('1'), keys::Enter});
  EXPECT_EQ(ShownRow(2), RowName(1));
  View(NumberedLines(200), {keys::Char('J'), keys::Char('6'), keys::Enter, keys::Char('j'), keys::Char('+'),
                            keys::Char('1'), keys::Char('0'), keys::Enter});
  EXPECT_EQ(ShownRow(2), RowName(16));
  View(NumberedLines(200), {keys::Char('j'), keys::Char('5'), keys::Char('0'), keys::Enter, keys::Char('j'),
                            keys::Char('-'), keys::Char('9'), keys::Enter});
  EXPECT_EQ(ShownRow(2), RowName(41));
  View(NumberedLines(200), {keys::Char('j'), keys::Char('9'), keys::Char('9'), keys::Char('9'), keys::Enter});
  EXPECT_EQ(ShownRow(24), RowName(200));
}

TEST_F(JumpTest, RowHundredLandsOnTheBar) {
  Screen(80, 26);
  startupOptions.viewerBarRow = "11";  // the bar on screen row 12
  View(NumberedLines(300), {keys::Char('j'), keys::Char('1'), keys::Char('0'), keys::Char('0'), keys::Enter});
  EXPECT_EQ(ShownRow(12), RowName(100));
  EXPECT_TRUE(RowInAttribute(12, colorScheme.viewerLine));
  EXPECT_EQ(PositionCounter(), "  100");
}

TEST_F(JumpTest, TextThatReadsAsZeroIsAskedAgain) {
  Screen(80, 26);
  View(NumberedLines(200), {keys::Char('j'), keys::Char('a'), keys::Char('b'), keys::Char('c'), keys::Enter,
                            keys::Char('0'), keys::Enter, keys::Char('7'), keys::Enter});
  EXPECT_EQ(ShownRow(2), RowName(7));
}

TEST_F(JumpTest, EscCancelsAndTheWindowGoesAway) {
  Screen(80, 26);
  View(NumberedLines(200), {keys::PgDn, keys::Char('j'), keys::Char('5'), keys::Esc});
  EXPECT_EQ(ShownRow(2), RowName(24));
  EXPECT_EQ(ShownRow(21), RowName(43));  // under the window
}

TEST_F(JumpTest, AJumpDuringLoadingIsMadeOnceTheFileIsLoaded) {
  View(NumberedLines(3000, "line %05d"),
       {keys::Char('j'), keys::Char('2'), keys::Char('9'), keys::Char('9'), keys::Char('0'), keys::Enter},
       /*idleFirst=*/false, kNoEsc);
  EXPECT_EQ(ShownRow(2), RowName(2979, "line %05d"));  // the last page: 2990 would run past the end
  EXPECT_EQ(ShownRow(23), RowName(3000, "line %05d"));
}

// A file of 100 numbered rows with some marked ones.
std::string SearchFile() {
  std::string text;
  for (int i = 1; i <= 100; ++i) {
    if (i > 1) text += '\n';
    text += RowName(i);
    if (i == 40) text += " abc abc";
    if (i == 60) text += " abc";
    if (i == 89) text += " xyz";
  }
  return text;
}

using SearchTest = ViewerTest;

TEST_F(SearchTest, ForwardFindsCentresAndHighlights) {
  Screen(80, 26);  // LastRow 25
  View(SearchFile(), {keys::Char('f'), keys::Char('a'), keys::Char('b'), keys::Char('c'), keys::Enter});
  EXPECT_EQ(ShownRow(12), "row 040 abc abc");
  EXPECT_TRUE(RowInAttribute(12, colorScheme.selection));
  EXPECT_EQ(PositionCounter(), "   30");
  EXPECT_EQ(RememberedSearchText, "abc");

  // L finds the next row, not the second hit in row 40.
  View(SearchFile(), {keys::Char('l')});
  EXPECT_EQ(ShownRow(12), "row 040 abc abc");  // a new view starts with the remembered string
  View(SearchFile(), {keys::Char('l'), keys::Char('l')});
  EXPECT_EQ(ShownRow(12), "row 060 abc");
  EXPECT_TRUE(RowInAttribute(12, colorScheme.selection));
  View(SearchFile(), {keys::Char('l'), keys::Char('l'), keys::Char('h')});
  EXPECT_EQ(ShownRow(12), "row 040 abc abc");
}

TEST_F(SearchTest, SpaceRepeatsInTheLastDirection) {
  Screen(80, 26);
  RememberedSearchText = "abc";
  View(SearchFile(), {keys::Space});  // right after the start: forward
  EXPECT_EQ(ShownRow(12), "row 040 abc abc");
  View(SearchFile(), {keys::End, keys::Char('b'), keys::Enter});
  EXPECT_EQ(ShownRow(12), "row 060 abc");
  View(SearchFile(), {keys::End, keys::Char('b'), keys::Enter, keys::Space});
  EXPECT_EQ(ShownRow(12), "row 040 abc abc");
}

TEST_F(SearchTest, AHitNearTheEndShowsTheLastPage) {
  Screen(80, 26);
  View(SearchFile(), {keys::Char('f'), keys::Char('x'), keys::Char('y'), keys::Char('z'), keys::Enter});
  EXPECT_EQ(ShownRow(13), "row 089 xyz");
  EXPECT_TRUE(RowInAttribute(13, colorScheme.selection));
  EXPECT_EQ(ShownRow(24), RowName(100));
}

TEST_F(SearchTest, TheWholeFileOnOneScreen) {
  View("one\ntwo abc\nthree", {keys::Char('f'), keys::Char('a'), keys::Char('b'), keys::Char('c'), keys::Enter});
  EXPECT_EQ(ShownRow(3), "two abc");
  EXPECT_TRUE(RowInAttribute(3, colorScheme.selection));
  EXPECT_EQ(PositionCounter(), "    1");
}

TEST_F(SearchTest, NotFoundThenPageDown) {
  Screen(80, 26);
  HeadlessScreen& screen = *screen_;
  std::string message;
  std::uint8_t messageAttribute = 0;
  screen.Console().SetExhaustedHandler([&] {
    message = HeadlessScreen::Text(1, 24, 43);
    messageAttribute = textScreen.AttrAt(1, 24);
    screen.Keys({keys::PgDn, keys::Esc});
  });
  View(SearchFile(), {keys::Char('f'), keys::Char('q'), keys::Enter}, true, kNoEsc);
  EXPECT_EQ(message, viewer_text::kNotFound);
  EXPECT_EQ(messageAttribute, 0x0C);
  EXPECT_EQ(ShownRow(2), RowName(24));  // the key that dismissed the message paged down
  EXPECT_EQ(ShownRow(24), RowName(46));
}

TEST_F(SearchTest, TrailBytesAndLetterCaseDoNotMatch) {
  struct Case {
    const char* what;
    std::string file;
    const char* text;
  } cases[] = {
      {"a is the trail byte of a double-byte character", "x\x83" "ab\ny", "ab"},
      {"upper case", "abc", "ABC"},
      {"a repeat before any string", "abc", ""},
  };
  for (const Case& c : cases) {
    HeadlessScreen& screen = Screen();
    bool notFound = false;
    screen.Console().SetExhaustedHandler([&] {
      notFound = HeadlessScreen::Text(1, 23, 43) == viewer_text::kNotFound;
      screen.Key(keys::Esc);  // dismissed with Esc: the view ends
    });
    std::string path = FileWith(c.file);
    screen.Idle(kLoadPolls);
    if (*c.text) {
      screen.Key(keys::Char('f'));
      screen.Type(c.text);
      screen.Key(keys::Enter);
    } else {
      screen.Key(keys::Char('l'));
    }
    ViewFile(path);
    EXPECT_TRUE(notFound) << c.what;
    EXPECT_EQ(screen.Console().PendingEntries(), 0u) << c.what;
  }
}

TEST_F(SearchTest, DumpRowsAreSearchedAsShown) {
  View("Hello", {keys::Tab, keys::Char('f'), keys::Char('6'), keys::Char('C'), keys::Char(' '), keys::Char('6'),
                 keys::Char('F'), keys::Enter});
  EXPECT_TRUE(RowInAttribute(2, colorScheme.selection));
}

TEST_F(SearchTest, EscAtThePromptCancels) {
  View(SearchFile(), {keys::PgDn, keys::Char('f'), keys::Char('a'), keys::Esc});
  EXPECT_EQ(ShownRow(2), RowName(23));
  EXPECT_TRUE(RowInAttribute(12, colorScheme.viewerText));
  EXPECT_EQ(RememberedSearchText, "");
}

TEST_F(SearchTest, ASearchDuringLoadingRunsOnceTheFileIsLoaded) {
  std::string text = NumberedLines(3000, "line %05d") + "\nneedle";
  Screen().Key(keys::Char('f'));
  screen_->Type("needle");
  View(text, {keys::Enter}, /*idleFirst=*/false, kNoEsc);
  EXPECT_EQ(ShownRow(23), "needle");
  EXPECT_TRUE(RowInAttribute(23, colorScheme.selection));
}

TEST_F(SearchTest, ARepeatDuringLoadingUsesTheLastStringEvenAfterACancelledPrompt) {
  // The prompt cancelled with Esc leaves its buffer empty; the repeat
  // pressed while the file loads still looks for the last string.
  RememberedSearchText = "needle";
  std::string text = NumberedLines(3000, "line %05d") + "\nneedle";
  Screen().Keys({keys::Char('f'), keys::Esc, keys::Char('l')});
  View(text, {}, /*idleFirst=*/false, kNoEsc);
  EXPECT_EQ(ShownRow(23), "needle");
  EXPECT_TRUE(RowInAttribute(23, colorScheme.selection));
}

using MemoryDeathTest = ViewerTest;

TEST_F(MemoryDeathTest, TooLittleMemoryEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Screen();
  std::string path = FileWith("abc");
  viewerMemory.freeMemory = 20000;
  // The child runs the test anew and ends inside ViewFile, past every
  // destructor: its own directory goes when it exits.
  static std::string childDir;
  childDir = dir_.path();
  EXPECT_EXIT(
      {
        std::atexit([] {
          std::error_code ec;
          std::filesystem::remove_all(childDir, ec);
        });
        ViewFile(path);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zepra::viewer_test

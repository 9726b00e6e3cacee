// The viewer on text in the four Japanese encodings: each guessed from its
// bytes and shown alike in code page 932, K turning to the next encoding
// (named in the title), searching the text shown, the dump showing the
// file's own bytes.
#include <iconv.h>

#include <string>
#include <vector>

#include "text/jp_encoding.h"
#include "viewer_fixture.h"

namespace zepra::viewer_test {
namespace {

namespace keys = testing::keys;

// こんにちは、世界。 / カタカナと漢字のテスト / an ASCII line, in code page 932.
const std::vector<std::string> kRows = {
    "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x41\x90\xA2\x8A\x45\x81\x42",
    "\x83\x4A\x83\x5E\x83\x4A\x83\x69\x82\xC6\x8A\xBF\x8E\x9A\x82\xCC\x83\x65\x83\x58\x83\x67",
    "plain ASCII line",
};

std::string Joined() {
  std::string text;
  for (const std::string& row : kRows) text += row + "\n";
  return text;
}

// The text in another encoding, by iconv.
std::string Encoded(const std::string& cp932, const char* to) {
  iconv_t cd = iconv_open(to, "CP932");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in = cp932, out(in.size() * 4 + 16, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t left = in.size(), room = out.size();
  EXPECT_NE(iconv(cd, &src, &left, &dst, &room), static_cast<std::size_t>(-1));
  iconv(cd, nullptr, nullptr, &dst, &room);  // ISO-2022-JP back to ASCII
  iconv_close(cd);
  out.resize(out.size() - room);
  return out;
}

struct Case {
  const char* iconvName;
  TextEncoding encoding;
  const char* title;  // the title's name for it
};
const Case kCases[] = {
    {"CP932", TextEncoding::Sjis, "SJS"},
    {"EUC-JP", TextEncoding::EucJp, "EUC"},
    {"ISO-2022-JP", TextEncoding::Iso2022Jp, "JIS"},
    {"UTF-8", TextEncoding::Utf8, "UTF"},
};

// The encoding in the title line, before the tab indicator at column 64.
std::string Title() { return testing::HeadlessScreen::Text(61 + textScreen.Columns - 80, 1, 3); }

// The row's first cell in the search hit's attribute.
bool RowIsTheHit(int row) { return textScreen.AttrAt(1, row) == colorScheme.selection; }

using EncodingTest = ViewerTest;

TEST_F(EncodingTest, TheSameTextInTheFourEncodingsIsGuessedAndShownAlike) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.iconvName);
    const std::string bytes = Encoded(Joined(), c.iconvName);
    EXPECT_EQ(DetectEncoding(bytes), c.encoding);
    View(bytes, {});
    for (std::size_t i = 0; i < kRows.size(); ++i) EXPECT_EQ(ShownRow(2 + static_cast<int>(i)), kRows[i]);
    // Between the clock and the tab indicator.
    EXPECT_EQ(Title(), c.title);
    EXPECT_EQ(TotalCounter(), "    4");
  }
}

TEST_F(EncodingTest, KTurnsToTheNextEncodingRoundTheFour) {
  const std::string euc = Encoded(Joined(), "EUC-JP");
  // EUC, then JIS, UTF-8 and SJIS: the bytes read as the wrong encoding.
  View(euc, {keys::Char('k')});
  EXPECT_EQ(Title(), "JIS");
  EXPECT_NE(ShownRow(2), kRows[0]);
  EXPECT_EQ(ShownRow(4), kRows[2]);  // ASCII reads the same in all four
  View(euc, {keys::Char('k'), keys::Char('k'), keys::Char('k')});
  EXPECT_EQ(Title(), "SJS");
  EXPECT_EQ(ShownRow(2), euc.substr(0, euc.find('\n')));  // the bytes as they are
  View(euc, {keys::Char('k'), keys::Char('k'), keys::Char('k'), keys::Char('k')});
  EXPECT_EQ(Title(), "EUC");
  EXPECT_EQ(ShownRow(2), kRows[0]);
  EXPECT_EQ(ShownRow(3), kRows[1]);
}

TEST_F(EncodingTest, SearchFindsTheTextAsShown) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.iconvName);
    // 漢字, typed as code page 932 (the prompt starts empty).
    RememberedSearchText.clear();
    View(Encoded(Joined(), c.iconvName), {keys::Char('f'), keys::Char('\x8A'), keys::Char('\xBF'),
                                          keys::Char('\x8E'), keys::Char('\x9A'), keys::Enter});
    EXPECT_TRUE(RowIsTheHit(3));
    EXPECT_FALSE(RowIsTheHit(2));
  }
}

TEST_F(EncodingTest, TheDumpShowsTheFileItsOwnBytes) {
  const std::string euc = Encoded(Joined(), "EUC-JP");
  View(euc, {keys::Tab});
  // こ is A4 B3 in EUC-JP.
  EXPECT_EQ(ShownRow(2).substr(0, 21), "00000000  A4 B3 A4 F3");
  const std::string jis = Encoded(Joined(), "ISO-2022-JP");
  View(jis, {keys::Tab});
  EXPECT_EQ(ShownRow(2).substr(0, 21), "00000000  1B 24 42 24");  // ESC $ B
}

// The help window names K on the row under the original lines; K in it
// closes it and turns the encoding.
TEST_F(EncodingTest, TheHelpWindowNamesTheKey) {
  testing::HeadlessScreen& screen = Screen();
  std::string line;
  bool looked = false;
  screen.Console().SetExhaustedHandler([&] {
    if (!looked) line = testing::HeadlessScreen::Text(9, 19, 14);  // B = 3: the row B + 16
    looked = true;
    screen.Keys({keys::Char('k'), keys::Esc});
  });
  View(Encoded(Joined(), "EUC-JP"), {keys::F1}, true, kNoEsc);
  EXPECT_EQ(line, "K           : ");
  EXPECT_EQ(Title(), "JIS");
}

// What the guess makes of bytes that several encodings could be.
TEST(EncodingGuess, ShiftJisWinsATieAndBrokenEncodingsLose) {
  struct Guess {
    std::string bytes;
    TextEncoding expected;
  };
  const Guess guesses[] = {
      {"plain text\r\n", TextEncoding::Sjis},
      {"", TextEncoding::Sjis},
      {"\xB1\xB2\xB3", TextEncoding::Sjis},                   // ｱｲｳ in Shift-JIS, a kanji and a half in EUC: a tie
      {"\xC6\xFC\xCB\xDC", TextEncoding::Sjis},               // valid in both, no kana in either: a tie
      {"\xA4\xB3\xA4\xF3", TextEncoding::EucJp},              // こん in EUC-JP
      {"\xE3\x81\x93\xE3\x82\x93", TextEncoding::Utf8},       // こん in UTF-8
      {"\x82\xB1\x82\xF1", TextEncoding::Sjis},               // こん in Shift-JIS: no EUC, no UTF-8
      {"\x1B$B$3$s\x1B(B", TextEncoding::Iso2022Jp},          // こん in ISO-2022-JP
      {"\x1B$B$3$s\x1B(B \x82\xB1", TextEncoding::Sjis},      // an escape among 8-bit bytes: not ISO-2022-JP
      {"\xA4\xB3\xA4\xF3\xA4", TextEncoding::EucJp},          // cut at the end: still EUC-JP
      {"\xE3\x81\x93\xE3\x82", TextEncoding::Utf8},           // the same in UTF-8
  };
  for (const Guess& g : guesses) {
    SCOPED_TRACE(::testing::PrintToString(g.bytes));
    EXPECT_EQ(DetectEncoding(g.bytes), g.expected);
  }
}

// Broken characters show the placeholder and never take the next character
// with them; ISO-2022-JP's kana and JIS X 0212 sets.
TEST(EncodingDecoder, BrokenCharactersAndOtherSets) {
  struct Decoded {
    TextEncoding encoding;
    std::string bytes;
    std::string expected;
  };
  const Decoded cases[] = {
      {TextEncoding::EucJp, "\xA4" "A", "\x81\xA6" "A"},
      {TextEncoding::EucJp, "\x8E\xB1", "\xB1"},                    // half-width ｱ
      {TextEncoding::EucJp, "\x8F\xB0\xA1x", "\x81\xA6x"},          // JIS X 0212
      {TextEncoding::Utf8, "\xE3\x81" "A", "\x81\xA6" "A"},
      {TextEncoding::Utf8, "\xEF\xBB\xBF" "A", "A"},                // the BOM shows nothing
      {TextEncoding::Utf8, "\xF0\x9F\x98\x80", "\x81\xA6"},         // no such character in code page 932
      {TextEncoding::Utf8, "\xC0\xAF", "\x81\xA6\x81\xA6"},         // no overlong form
      {TextEncoding::Iso2022Jp, "\x1B(I\x31\x1B(B1", "\xB1" "1"},   // katakana set
      {TextEncoding::Iso2022Jp, "\x1B$B\x24\x22\n", "\x82\xA0\n"},  // あ
      {TextEncoding::Iso2022Jp, "\x1B$B\x24\n", "\x81\xA6\n"},      // half a character at a line end
      {TextEncoding::Iso2022Jp, "\x1BZ", "\x1BZ"},                  // no escape of the encoding: as it is
  };
  for (const Decoded& d : cases) {
    SCOPED_TRACE(::testing::PrintToString(d.bytes));
    Cp932Decoder decoder;
    decoder.Reset(d.encoding);
    std::string out;
    for (char c : d.bytes) {
      for (;;) {
        char buffer[4];
        out.append(buffer, static_cast<std::size_t>(decoder.Feed(static_cast<std::uint8_t>(c), buffer)));
        if (!decoder.TakeAgain()) break;
      }
    }
    EXPECT_EQ(out, d.expected);
  }
}

}  // namespace
}  // namespace zepra::viewer_test

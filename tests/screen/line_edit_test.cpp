// The one-line editor on the headless console.
#include "screen/line_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/color_scheme.h"
#include "screen/headless_screen.h"

namespace zepra {
namespace {

namespace keys = testing::keys;
using testing::HeadlessScreen;
using testing::ScriptedKey;

constexpr int kColumn = 5, kRow = 10;
const std::string kPair = "\x82\xA0";   // a double-byte character
const std::string kPair2 = "\x93\xFA";  // another one

ScriptedKey Byte(char c) { return keys::Char(c); }

struct Outcome {
  int result;
  std::string text;
};

class LineEditTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaultColors(); }

  // Runs LineEdit on a field of width cells with the keys; typed text is
  // given as strings (every byte one key).
  Outcome Edit(int width, int start, std::string text, const std::vector<std::vector<ScriptedKey>>& script,
               const char* insertFlag = "1") {
    for (const auto& group : script)
      for (const ScriptedKey& key : group) screen.Key(key);
    int result = LineEdit(kColumn, kRow, width, start, text, insertFlag);
    return {result, text};
  }
  static std::vector<ScriptedKey> T(std::string_view typed) {
    std::vector<ScriptedKey> out;
    for (char c : typed) out.push_back(Byte(c));
    return out;
  }
  static std::string Field(int width) { return HeadlessScreen::Text(kColumn, kRow, width); }

  HeadlessScreen screen;
};

// A field with room beyond its cells scrolls: 150 bytes typed into 20
// cells are all kept, the cells show the end with the cursor after it, and
// Shift+Left shows the start again; a plain field is unchanged.
TEST_F(LineEditTest, ALongerTextScrollsInItsField) {
  std::string typed;
  for (int i = 0; i < 150; ++i) typed += static_cast<char>('a' + i % 26);
  for (const ScriptedKey& key : T(typed)) screen.Key(key);
  screen.Key(keys::Enter);
  std::string text;
  EXPECT_EQ(LineEdit(kColumn, kRow, 20, kLineEditAfterText, text, "1", 200), kLineEditEnter);
  EXPECT_EQ(text, typed);
  EXPECT_EQ(Field(20), typed.substr(131) + " ");
  // Back to the start, one more character in front, then to the end again.
  screen.Key(keys::Shifted(keys::Left));
  for (const ScriptedKey& key : T("/")) screen.Key(key);
  screen.Key(keys::Enter);
  EXPECT_EQ(LineEdit(kColumn, kRow, 20, kLineEditAfterText, text, "1", 200), kLineEditEnter);
  EXPECT_EQ(text, "/" + typed);
  EXPECT_EQ(Field(20), ("/" + typed).substr(0, 20));
  // At its capacity the field behaves as a full plain one: the last byte
  // is overwritten.
  text.clear();
  for (const ScriptedKey& key : T(typed.substr(0, 32))) screen.Key(key);
  screen.Key(keys::Enter);
  EXPECT_EQ(LineEdit(kColumn, kRow, 20, kLineEditAfterText, text, "1", 30), kLineEditEnter);
  EXPECT_EQ(text, typed.substr(0, 29) + typed.substr(31, 1));
  EXPECT_EQ(Edit(20, kLineEditAfterText, "", {T(typed.substr(0, 22)), {keys::Enter}}).text,
            typed.substr(0, 19) + typed.substr(21, 1));
}

TEST_F(LineEditTest, TheEndingKeysAndTheirResults) {
  struct Case {
    ScriptedKey key;
    int result;
    const char* text;
  } cases[] = {
      {keys::Enter, kLineEditEnter, "abcx"}, {keys::Ctrl('m'), kLineEditEnter, "abcx"},
      {keys::Up, kLineEditUp, "abcx"},       {keys::Down, kLineEditDown, "abcx"},
      {keys::End, kLineEditEnd, "abcx"},     {keys::Esc, kLineEditEsc, ""},
  };
  for (const Case& c : cases) {
    Outcome o = Edit(10, kLineEditAfterText, "abc", {T("x"), {c.key}});
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.text, c.text);
    EXPECT_FALSE(screen.Console().CursorVisible());
    EXPECT_EQ(screen.Console().CursorRow(), 0);
    EXPECT_EQ(screen.Console().CursorColumn(), 0);
  }
}

TEST_F(LineEditTest, TheFieldIsDrawnInTheInputColours) {
  Outcome o = Edit(8, kLineEditAfterText, "ab", {T("c"), {keys::Enter}});
  EXPECT_EQ(o.text, "abc");
  EXPECT_TRUE(HeadlessScreen::HasText(kColumn, kRow, "abc     ", colorScheme.inputField));
  EXPECT_NE(HeadlessScreen::AttrAt(kColumn + 8, kRow), colorScheme.inputField);
}

TEST_F(LineEditTest, WhereTheCursorStarts) {
  EXPECT_EQ(Edit(10, kLineEditAfterText, "abc", {T("X"), {keys::Enter}}).text, "abcX");
  EXPECT_EQ(Edit(10, kLineEditAtStart, "abc", {T("X"), {keys::Enter}}).text, "Xabc");
  // A text that fills the field: the cursor starts on the first cell.
  EXPECT_EQ(Edit(5, kLineEditAfterText, "abcde", {T("X"), {keys::Enter}}, "0").text, "Xbcde");
  // A longer text is cut to the field, never through a double-byte character.
  EXPECT_EQ(Edit(4, kLineEditAtStart, "abc" + kPair, {{keys::Enter}}).text, "abc");
}

TEST_F(LineEditTest, HomeErasesTheField) {
  Outcome o = Edit(10, kLineEditAfterText, "hello", {{keys::Home}, T("x"), {keys::Enter}});
  EXPECT_EQ(o.text, "x");
  EXPECT_EQ(Field(10), "x         ");
}

TEST_F(LineEditTest, ShiftLeftAndShiftRight) {
  Outcome o = Edit(10, kLineEditAfterText, "abcdef",
                   {{keys::Shifted(keys::Left)}, T("X"), {keys::Shifted(keys::Right)}, T("Y"), {keys::Enter}});
  EXPECT_EQ(o.text, "XabcdefY");
  // In a full field Shift+Right goes onto the last character, two bytes back
  // when it is a double-byte one.
  o = Edit(5, kLineEditAtStart, "abc" + kPair, {{keys::Shifted(keys::Right)}, T("X"), {keys::Enter}}, "0");
  EXPECT_EQ(o.text, "abcX ");
  // The byte two before the end is in the lead range but is a trail byte:
  // the cursor goes onto the last single byte, never into the pair.
  o = Edit(5, kLineEditAtStart, "ab\x88\x9F" "c", {{keys::Shifted(keys::Right)}, T("X"), {keys::Enter}}, "0");
  EXPECT_EQ(o.text, "ab\x88\x9F" "X");
}

TEST_F(LineEditTest, DoubleByteCharactersAreTypedWhole) {
  EXPECT_EQ(Edit(10, kLineEditAfterText, "a", {T(kPair + "b"), {keys::Enter}}).text, "a" + kPair + "b");
  // Only one cell left: the character is dropped.
  EXPECT_EQ(Edit(5, kLineEditAfterText, "abcd", {T(kPair), {keys::Enter}}).text, "abcd");
  // Typed into the last two cells, the cursor stays on it: the next one
  // pushes it out.
  EXPECT_EQ(Edit(5, kLineEditAfterText, "abc", {T(kPair + kPair2), {keys::Enter}}).text, "abc" + kPair2);
  // A lead byte followed by a key that is no trail byte is dropped: it is
  // not paired later with a byte typed elsewhere.
  EXPECT_EQ(Edit(10, kLineEditAfterText, "a", {T("\x88"), {keys::Left}, T("b"), {keys::Enter}}).text, "ba");
}

TEST_F(LineEditTest, InsertingIntoAFullFieldPushesTheLastByteOut) {
  EXPECT_EQ(Edit(5, kLineEditAtStart, "abcde", {T("X"), {keys::Enter}}).text, "Xabcd");
  // The pushed-out byte is a trail byte: its lead goes as well, and the text
  // is one byte shorter.
  Outcome o = Edit(5, kLineEditAtStart, "abc" + kPair, {T("X"), {keys::Enter}});
  EXPECT_EQ(o.text, "Xabc");
  EXPECT_EQ(Field(5), "Xabc ");
}

TEST_F(LineEditTest, OverwritingALeadByteBlanksItsTrail) {
  Outcome o = Edit(10, kLineEditAtStart, "a" + kPair + "b", {{keys::Right}, T("X"), {keys::Enter}}, "0");
  EXPECT_EQ(o.text, "aX b");
  // A double-byte character over a single byte followed by a pair.
  o = Edit(10, kLineEditAtStart, "a" + kPair + "b", {T(kPair2), {keys::Enter}}, "0");
  EXPECT_EQ(o.text, kPair2 + " b");
}

TEST_F(LineEditTest, CursorMovesOverDoubleByteCharactersWhole) {
  const std::string text = "a" + kPair + "b";
  EXPECT_EQ(Edit(10, kLineEditAfterText, text, {{keys::Left, keys::Left}, T("X"), {keys::Enter}}).text,
            "aX" + kPair + "b");
  EXPECT_EQ(Edit(10, kLineEditAtStart, text, {{keys::Right, keys::Right}, T("X"), {keys::Enter}}).text,
            "a" + kPair + "Xb");
  // Right stops after the text, and on the last character of a full field.
  EXPECT_EQ(Edit(10, kLineEditAfterText, "ab", {{keys::Right}, T("X"), {keys::Enter}}).text, "abX");
  EXPECT_EQ(Edit(3, kLineEditAtStart, "abc", {{keys::Right, keys::Right, keys::Right}, T("X"), {keys::Enter}}, "0")
                .text,
            "abX");
}

TEST_F(LineEditTest, DeletingCharacters) {
  const std::string text = "a" + kPair + "b";
  EXPECT_EQ(Edit(10, kLineEditAtStart, text, {{keys::Right, keys::Del}, {keys::Enter}}).text, "ab");
  EXPECT_EQ(Edit(10, kLineEditAfterText, text, {{keys::Left, keys::BackSpace}, {keys::Enter}}).text, "ab");
  EXPECT_EQ(Edit(10, kLineEditAfterText, "ab" + kPair, {{keys::BackSpace}, {keys::Enter}}).text, "ab");
  EXPECT_EQ(Edit(10, kLineEditAtStart, "ab", {{keys::BackSpace, keys::Del}, {keys::Enter}}).text, "b");
  // The last character of a full field, where typing leaves the cursor.
  EXPECT_EQ(Edit(4, kLineEditAfterText, "abc", {T("d"), {keys::BackSpace}, {keys::Enter}}).text, "abc");
  EXPECT_EQ(Edit(4, kLineEditAfterText, "ab", {T(kPair), {keys::BackSpace}, {keys::Enter}}).text, "ab");
  EXPECT_EQ(Edit(4, kLineEditAtStart, "abcd", {{keys::Del, keys::Del}, T("X"), {keys::Enter}}).text, "Xcd");
  // A full field with the cursor on a single byte after a double-byte one,
  // not on the last character: BackSpace takes the pair before the cursor
  // and nothing after it.
  EXPECT_EQ(Edit(4, kLineEditAtStart, kPair + "cd", {{keys::Right, keys::BackSpace}, {keys::Enter}}).text, "cd");
}

TEST_F(LineEditTest, ControlKeysActAsTheirAliases) {
  // Ctrl+S left, Ctrl+G del, Ctrl+H backspace, Ctrl+V overwrite, Ctrl+D
  // right, Ctrl+M enter.
  Outcome o = Edit(10, kLineEditAfterText, "abc",
                   {{keys::Ctrl('s'), keys::Ctrl('s'), keys::Ctrl('g'), keys::Ctrl('h'), keys::Ctrl('v')}, T("Z"),
                    {keys::Ctrl('d')}, T("Y"), {keys::Ctrl('m')}});
  EXPECT_EQ(o.result, kLineEditEnter);
  EXPECT_EQ(o.text, "ZY");
}

TEST_F(LineEditTest, InsAndCtrlVToggleTheModeAndTheCursorShape) {
  int shapeBefore = -1, shapeAfter = -1;
  screen.Console().SetExhaustedHandler([&] {
    if (shapeBefore < 0) {
      shapeBefore = screen.Console().CursorStart();
      screen.Key(keys::Ins);
    } else {
      shapeAfter = screen.Console().CursorStart();
      screen.Key(keys::Enter);
    }
  });
  Outcome o = Edit(10, kLineEditAtStart, "abc", {T("X")});
  EXPECT_EQ(shapeBefore, 5);  // insert
  EXPECT_EQ(shapeAfter, 0);   // overwrite
  EXPECT_EQ(o.text, "Xabc");
  EXPECT_EQ(Edit(10, kLineEditAtStart, "abc", {{keys::Ins}, T("X"), {keys::Enter}}).text, "Xbc");
}

TEST_F(LineEditTest, TypedTrailingSpacesStay) {
  EXPECT_EQ(Edit(10, kLineEditAfterText, "", {T("ab  "), {keys::Enter}}).text, "ab  ");
}

TEST_F(LineEditTest, FastTypingLosesNothing) {
  for (char c : std::string("quick")) screen.Console().PushTypedAhead(static_cast<std::uint8_t>(c), 0);
  screen.Console().PushTypedAhead(0x0D, 0x1C);
  std::string text;
  EXPECT_EQ(LineEdit(kColumn, kRow, 10, kLineEditAfterText, text, "1"), kLineEditEnter);
  EXPECT_EQ(text, "quick");
}

}  // namespace
}  // namespace zepra

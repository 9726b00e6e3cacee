#include "viewer/row_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zepra {
namespace {

// Collects the rows as the store would get them.
class Rows final : public RowSink {
 public:
  explicit Rows(std::size_t limit = 1000000) : limit_(limit) {}
  bool StoreFinishedRow(std::string_view bytes) override {
    if (rows.size() >= limit_) return false;
    stored.emplace_back(bytes);
    rows.emplace_back(bytes.data());  // up to the first NUL
    return true;
  }
  std::vector<std::string> rows;
  std::vector<std::string> stored;

 private:
  std::size_t limit_;
};

struct Options {
  ViewMode mode = ViewMode::Text;
  int columns = 80;
  int tabWidth = 8;
  bool endMarks = false;
};

std::vector<std::string> Format(std::string_view bytes, Options o = {}) {
  Rows sink;
  RowFormatter f;
  f.Reset(sink, o.mode, o.columns, o.tabWidth, o.endMarks);
  for (char c : bytes) f.FormatByte(static_cast<std::uint8_t>(c));
  f.FinishRow();
  return sink.rows;
}

std::string X(int n) { return std::string(static_cast<std::size_t>(n), 'x'); }

using Lines = std::vector<std::string>;

TEST(TextRows, LineBreaksAndEmptyFiles) {
  struct Case {
    std::string bytes;
    Lines rows;
  } cases[] = {
      {"", {""}},                               // an empty file has one empty row
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},   // CR LF, LF and CR each end a line
      {"a\rX\nb", {"a", "X", "b"}},             // a CR and a later LF end two lines
      {"a\r\r\nb", {"a", "", "b"}},             // only the LF right after a CR is skipped
      {"a\n", {"a", ""}},                       // a final line break leaves an empty row
      {"a\n\n", {"a", "", ""}},
      {"\x1A", {"^Z"}},
      {std::string("a\0b\x7F", 4), {"a^@b\x7F"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.bytes), c.rows) << c.bytes;
}

TEST(TextRows, WrapsAtTheScreenWidth) {
  const std::string pair = "\x82\xA0";  // a double-byte character
  struct Case {
    const char* what;
    std::string bytes;
    Lines rows;
  } cases[] = {
      {"exactly 80 columns, then a line break", X(80) + "\nb", {X(80), "", "b"}},
      {"81 columns", X(81), {X(80), "x"}},
      {"double-byte character in the last column moves whole", X(79) + pair + "y", {X(79), pair + "y"}},
      {"double-byte character in columns 79-80 stays", X(78) + pair + "y", {X(78) + pair, "y"}},
      {"tab at 72 with width 8 ends the row", X(72) + "\ty", {X(72), "y"}},
      {"tab at 70 reaches column 72", X(70) + "\ty", {X(70) + "  y"}},
      {"control byte at 78 moves to the next row", X(78) + "\x01" "y", {X(78), "^Ay"}},
      {"control byte at 77 fits", X(77) + "\x01", {X(77) + "^A"}},
      {"a trail byte is not a lead byte", X(78) + "\x81\x81\x81", {X(78) + "\x81\x81", "\x81"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.bytes), c.rows) << c.what;
}

TEST(TextRows, TabStopsCountFromTheDisplayRow) {
  EXPECT_EQ(Format("a\tb", {.tabWidth = 4}), Lines{"a   b"});
  EXPECT_EQ(Format("a\tb", {.tabWidth = 8}), Lines{"a       b"});
  // The second row starts at column 1, so its tab stops start there too.
  EXPECT_EQ(Format(X(82) + "\tb"), (Lines{X(80), "xx      b"}));
}

TEST(TextRows, EndMarksFollowEveryLineEnd) {
  Options marks{.endMarks = true};
  EXPECT_EQ(Format("ab\r\n\ncd", marks), (Lines{"ab\x1F", "\x1F", "cd"}));
  EXPECT_EQ(Format(X(80) + "\n", marks), (Lines{X(80), "\x1F", ""}));
  EXPECT_EQ(Format(X(79) + "\n", marks), (Lines{X(79) + "\x1F", ""}));
}

TEST(TextRows, OneByteCanFinishTwoRowsAndTheStoreMayRefuseEither) {
  // A line break after a full row finishes the full row and an empty one.
  Rows sink(1);
  RowFormatter f;
  f.Reset(sink, ViewMode::Text, 80, 8, false);
  for (int i = 0; i < 80; ++i) ASSERT_TRUE(f.FormatByte('x'));
  EXPECT_FALSE(f.FormatByte('\n'));
  EXPECT_EQ(sink.rows, Lines{X(80)});
}

TEST(DumpRows, SixteenBytesPerRow) {
  std::string bytes;
  for (int i = 0; i < 16; ++i) bytes += static_cast<char>(i);
  Lines rows = Format(bytes, {.mode = ViewMode::Dump});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "00000000  00 01 02 03 04 05 06 07-08 09 0A 0B 0C 0D 0E 0F  | ................ |");
  EXPECT_EQ(rows[0].size(), 79u);
}

TEST(DumpRows, PartialLastRowAndOffsets) {
  Lines rows = Format("ABCDEFGHIJKLMNOPQRST", {.mode = ViewMode::Dump});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], "00000010  51 52 53 54" + std::string(38, ' ') + "| QRST" + std::string(13, ' ') + "|");
  EXPECT_EQ(Format("", {.mode = ViewMode::Dump}), Lines{""});
  // A dash only once a ninth byte is there.
  EXPECT_EQ(Format("12345678", {.mode = ViewMode::Dump})[0].substr(30, 6), " 38   ");
  EXPECT_EQ(Format("123456789", {.mode = ViewMode::Dump})[0].substr(30, 6), " 38-39");
}

TEST(DumpRows, DumpRowsCarryTwoNulBytes) {
  Rows sink;
  RowFormatter f;
  f.Reset(sink, ViewMode::Dump, 80, 8, false);
  f.FormatByte('A');
  f.FinishRow();
  ASSERT_EQ(sink.stored.size(), 1u);
  EXPECT_EQ(sink.stored[0].size(), 81u);
  EXPECT_EQ(sink.stored[0].substr(79), std::string("\0\0", 2));
}

TEST(DumpRows, LeadByteAtOffsetFifteenIsCarried) {
  std::string bytes = std::string(15, 'A') + "\x82\xA0" "B";
  Lines rows = Format(bytes, {.mode = ViewMode::Dump});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(55, 2), "82");
  EXPECT_EQ(rows[0].substr(59), "| AAAAAAAAAAAAAAA  |");  // position 17 of the column is blank
  EXPECT_EQ(rows[1].substr(10, 6), "A0 42 ");
  EXPECT_EQ(rows[1].substr(59), "|\x82\xA0" "B" + std::string(15, ' ') + "|");  // the pair at positions 1-2
}

TEST(DumpRows, ControlBytesAreDotsAndDropACarriedLead) {
  std::string bytes = std::string(15, 'A') + "\x82" "\x0A" "\x7F";
  Lines rows = Format(bytes, {.mode = ViewMode::Dump});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].substr(59), "| .." + std::string(15, ' ') + "|");
}

}  // namespace
}  // namespace zepra

// The terminal writer against a small model of a terminal (xterm rules:
// no autowrap, background colour erase, a glyph written over half of a wide
// one blanks the other half). Random screens of text, code page 932 pairs,
// broken pairs, frame pieces and control bytes are refreshed piece by piece;
// after every refresh the model must show exactly the wanted cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/bios/term_glyphs.h"
#include "platform/bios/term_writer.h"
#include "text/sjis.h"

namespace zepra::bios {
namespace {

// What one terminal cell shows: its text ("" for the right half of a wide
// glyph) and the SGR colours it was written or erased with.
struct ModelCell {
  std::string text = " ";
  int fg = -1, bg = -1;
  bool operator==(const ModelCell&) const = default;
};

class ModelTerminal {
 public:
  // ambiguousWide: how this terminal shows the characters whose width
  // terminals disagree on.
  ModelTerminal(int columns, int rows, bool ambiguousWide)
      : columns_(columns), rows_(rows), ambiguousWide_(ambiguousWide),
        cells_(static_cast<std::size_t>(columns * rows)) {}

  void Feed(const std::string& out) {
    for (std::size_t i = 0; i < out.size();) {
      const auto b = static_cast<unsigned char>(out[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, out.size());
        ASSERT_EQ(out[i + 1], '[') << "only CSI sequences are expected";
        std::size_t j = i + 2;
        while (j < out.size() && static_cast<unsigned char>(out[j]) >= 0x20 &&
               static_cast<unsigned char>(out[j]) <= 0x3F)
          ++j;
        ASSERT_LT(j, out.size());
        Csi(out.substr(i + 2, j - i - 2), out[j]);
        i = j + 1;
      } else if (b == '\r') {
        column_ = 0;
        ++i;
      } else {
        ASSERT_GE(b, 0x20) << "a control byte reached the terminal: " << static_cast<int>(b);
        ASSERT_NE(b, 0x7F);
        std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        ASSERT_LE(i + n, out.size());
        Print(out.substr(i, n));
        i += n;
      }
    }
  }

  const ModelCell& At(int column, int row) const { return cells_[Index(column, row)]; }

 private:
  std::size_t Index(int column, int row) const { return static_cast<std::size_t>(row * columns_ + column); }
  ModelCell& Cell(int column, int row) { return cells_[Index(column, row)]; }

  static std::vector<int> Params(const std::string& s) {
    std::vector<int> p;
    std::string digits;
    for (char c : s + ";") {
      if (c == ';') {
        p.push_back(digits.empty() ? -1 : std::stoi(digits));
        digits.clear();
      } else if (c >= '0' && c <= '9') {
        digits += c;
      }
    }
    return p;
  }

  // Writing into a cell takes a wide glyph it is part of with it.
  void Break(int column) {
    ModelCell& c = Cell(column, row_);
    if (c.text.empty() && column > 0) Cell(column - 1, row_) = {" ", fg_, bg_};
    if (!c.text.empty() && column + 1 < columns_ && Cell(column + 1, row_).text.empty())
      Cell(column + 1, row_) = {" ", fg_, bg_};
  }

  void Erase(int from, int to) {
    for (int c = from; c <= to && c < columns_; ++c) Break(c);
    for (int c = from; c <= to && c < columns_; ++c) Cell(c, row_) = {" ", -2, bg_};  // fg unseen on a blank
  }

  void Csi(const std::string& params, char final) {
    if (!params.empty() && (params[0] == '?' || params.back() == ' ')) return;  // cursor modes
    if (final == 'q') return;
    std::vector<int> p = Params(params);
    auto arg = [&](std::size_t k, int fallback) { return k < p.size() && p[k] >= 0 ? p[k] : fallback; };
    switch (final) {
      case 'H':
        row_ = arg(0, 1) - 1;
        column_ = arg(1, 1) - 1;
        break;
      case 'G': column_ = arg(0, 1) - 1; break;
      case 'C': column_ = std::min(columns_ - 1, column_ + arg(0, 1)); break;
      case 'D': column_ = std::max(0, column_ - arg(0, 1)); break;
      case 'K': Erase(column_, columns_ - 1); break;
      case 'X': Erase(column_, column_ + arg(0, 1) - 1); break;
      case 'J':
        for (ModelCell& c : cells_) c = {" ", -2, bg_};
        break;
      case 'm':
        for (std::size_t k = 0; k < p.size(); ++k) {
          if (p[k] == 0 || p[k] == -1) {
            fg_ = bg_ = -1;
          } else if ((p[k] == 38 || p[k] == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            (p[k] == 38 ? fg_ : bg_) = p[k + 2];
            k += 2;
          } else {
            ADD_FAILURE() << "unexpected SGR " << params;
          }
        }
        break;
      default:
        ADD_FAILURE() << "unexpected CSI " << params << final;
    }
  }

  void Print(const std::string& utf8) {
    char32_t cp = 0;
    const auto u = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    if (utf8.size() == 1) {
      cp = u(0);
    } else if (utf8.size() == 2) {
      cp = (u(0) & 0x1F) << 6 | (u(1) & 0x3F);
    } else if (utf8.size() == 3) {
      cp = (u(0) & 0x0F) << 12 | (u(1) & 0x3F) << 6 | (u(2) & 0x3F);
    } else {
      cp = (u(0) & 0x07) << 18 | (u(1) & 0x3F) << 12 | (u(2) & 0x3F) << 6 | (u(3) & 0x3F);
    }
    ASSERT_FALSE(cp >= 0x80 && cp < 0xA0) << "a C1 control reached the terminal";
    // The glyphs of single cells (kana, frame pieces, the arrow) are one
    // column wherever a text screen can be drawn at all.
    bool single = false;
    for (int b = 0; b < 256 && !single; ++b) single = glyphs_.Single(static_cast<std::uint8_t>(b)).Text() == utf8;
    const bool wide = IsSurelyWide(cp) || (ambiguousWide_ && !single);
    ASSERT_GE(row_, 0);
    ASSERT_LT(row_, rows_);
    const int width = wide && column_ + 1 < columns_ ? 2 : 1;
    Break(column_);
    if (width == 2) Break(column_ + 1);
    Cell(column_, row_) = {utf8, fg_, bg_};
    if (width == 2) Cell(column_ + 1, row_) = {"", fg_, bg_};
    column_ = std::min(columns_ - 1, column_ + width);  // no autowrap: the last column keeps the cursor
  }

  int columns_, rows_;
  bool ambiguousWide_;
  GlyphTable glyphs_;
  std::vector<ModelCell> cells_;
  int row_ = 0, column_ = 0, fg_ = -1, bg_ = -1;
};

constexpr PaletteRegisters kPalette = {0x08, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x07, 0x38,
                                       0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x08};

int Colour(std::uint8_t nibble) { return Nearest256(EgaToRgb(kPalette[nibble])); }

// What the terminal should show for the wanted cells of one row.
void ExpectRow(const ModelTerminal& term, GlyphTable& glyphs, const std::vector<std::uint16_t>& wanted, int columns,
               int row, bool ambiguousWide) {
  for (int c = 0; c < columns;) {
    const std::uint16_t cell = wanted[static_cast<std::size_t>(row * columns + c)];
    const auto byte = static_cast<std::uint8_t>(cell & 0xFF);
    const auto attr = static_cast<std::uint8_t>(cell >> 8);
    const int fg = Colour(attr & 0x0F), bg = Colour(attr >> 4);
    const bool pair = c + 1 < columns && IsSjisLead(byte) &&
                      IsSjisTrail(wanted[static_cast<std::size_t>(row * columns + c + 1)] & 0xFF);
    const ModelCell& shown = term.At(c, row);
    SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(c));
    if (pair) {
      const auto trail = static_cast<std::uint8_t>(wanted[static_cast<std::size_t>(row * columns + c + 1)] & 0xFF);
      const Glyph& g = glyphs.Pair(byte, trail);
      EXPECT_EQ(shown.text, std::string(g.Text()));
      EXPECT_EQ(shown.fg, fg);
      EXPECT_EQ(shown.bg, bg);
      const ModelCell& right = term.At(c + 1, row);
      if (g.surelyWide || ambiguousWide) {
        EXPECT_EQ(right.text, "") << "the right half of the wide glyph";
      } else {
        EXPECT_EQ(right.text, " ") << "the pad after a glyph of uncertain width";
        EXPECT_EQ(right.bg, bg);
      }
      c += 2;
      continue;
    }
    const Glyph& g = glyphs.Single(byte);
    EXPECT_EQ(shown.text, std::string(g.Text()));
    EXPECT_EQ(shown.bg, bg);
    if (byte != ' ') {
      EXPECT_EQ(shown.fg, fg);
    }
    ++c;
  }
}

TEST(TerminalWriter, RandomRefreshesLeaveTheTerminalShowingTheWantedCells) {
  // Bytes that make pairs, broken pairs, kana, frame pieces and control
  // bytes from archive member names.
  const std::uint8_t pool[] = {'A', 'z', ' ', ' ', ' ', '\\', 0x81, 0x82, 0x88, 0x9F, 0xE0, 0xEA, 0xFC, 0x40,
                               0x7E, 0x80, 0xA0, 0xB1, 0xDF, 0x01, 0x06, 0x19, 0x1B, 0x07, 0x00, 0x7F, 0xFD, 0x0A};
  const std::uint8_t attrs[] = {0x07, 0x0F, 0x1F, 0xF6, 0x60, 0x0E, 0x13};
  struct Terminal {
    bool ambiguousWide, backgroundColorErase;
  };
  for (const Terminal t : {Terminal{false, true}, Terminal{true, true}, Terminal{false, false}}) {
    const bool ambiguousWide = t.ambiguousWide;
    SCOPED_TRACE(std::string(ambiguousWide ? "ambiguous characters wide" : "ambiguous characters narrow") +
                 (t.backgroundColorErase ? "" : ", no background colour erase"));
    constexpr int kColumns = 24, kRows = 5;
    std::mt19937 random(ambiguousWide ? 7 : t.backgroundColorErase ? 11 : 13);
    TerminalWriter writer({ColorDepth::Palette256, t.backgroundColorErase});
    writer.Resize(kColumns, kRows);
    writer.SetPalette(kPalette);
    writer.SetCursorShape(0x20, 0);
    writer.Clear();
    ModelTerminal term(kColumns, kRows, ambiguousWide);
    GlyphTable glyphs;
    std::vector<std::uint16_t> cells(kColumns * kRows, 0x0720);
    for (int step = 0; step < 3000; ++step) {
      const std::size_t first = random() % cells.size();
      const std::size_t count = 1 + random() % std::min<std::size_t>(cells.size() - first, 30);
      const std::uint8_t attr = attrs[random() % sizeof attrs];
      for (std::size_t i = first; i < first + count; ++i) {
        const std::uint8_t byte = random() % 3 == 0 ? ' ' : pool[random() % sizeof pool];
        cells[i] = static_cast<std::uint16_t>((random() % 4 == 0 ? attrs[random() % sizeof attrs] : attr) << 8 | byte);
      }
      if (step % 500 == 499) writer.Invalidate();
      writer.Update(cells.data(), first, count);
      writer.Present();
      const std::string out = writer.Output();
      writer.Output().clear();
      term.Feed(out);
      for (int row = 0; row < kRows; ++row) ExpectRow(term, glyphs, cells, kColumns, row, ambiguousWide);
      if (::testing::Test::HasFailure()) {
        FAIL() << "after step " << step << ", cells " << first << " to " << first + count - 1
               << " refreshed; the writer sent " << ::testing::PrintToString(out);
      }
    }
  }
}

TEST(TerminalWriter, CellsThatDidNotChangeAreNotWrittenAgain) {
  TerminalWriter writer({ColorDepth::Palette256, true});
  writer.Resize(80, 25);
  writer.SetPalette(kPalette);
  writer.SetCursorShape(0x20, 0);
  writer.Clear();
  std::vector<std::uint16_t> cells(80 * 25, 0x0720);
  const std::string text = "\x93\xfa\x96\x7b\x8c\xea README  .TXT \xb1\xb2\x01\x06\x06\x02";
  for (std::size_t i = 0; i < text.size(); ++i) cells[80 * 3 + 10 + i] = static_cast<std::uint16_t>(0x0E00 | static_cast<unsigned char>(text[i]));
  writer.Update(cells.data(), 0, cells.size());
  writer.Present();
  EXPECT_FALSE(writer.Output().empty());
  writer.Output().clear();
  writer.Update(cells.data(), 0, cells.size());
  writer.Present();
  EXPECT_EQ(writer.Output(), "") << "a refresh of unchanged cells sends nothing";
  cells[80 * 3 + 17] = 0x0E00 | 'X';
  writer.Update(cells.data(), 80 * 3, 80);
  writer.Present();
  EXPECT_NE(writer.Output().find('X'), std::string::npos);
  EXPECT_LE(writer.Output().size(), 12u) << "one changed cell: a cursor move and the byte";
}

// NO_COLOR: no colour codes at all; a background lighter than the text
// (the selection bar, F6h: black on white) is reverse video, bright text
// bold, the rest plain.
TEST(TerminalWriter, MonochromeShowsBarsInReverseVideo) {
  struct Case {
    std::uint8_t attribute;
    const char* before;  // what precedes the cell's character
  } cases[] = {
      {0xF6, "\x1B[0;7m"},  // selection
      {0x1E, "\x1B[0;1m"},  // bright yellow on blue: window text
      {0x0E, "\x1B[0;1m"},
      {0x13, ""},           // cyan on blue: the default grey-or-darker, as the blank screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attribute));
    TerminalWriter writer({ColorDepth::Monochrome, false});
    writer.Resize(10, 2);
    writer.SetPalette(kPalette);
    writer.SetCursorShape(0x20, 0);
    writer.Clear();
    std::vector<std::uint16_t> cells(20, 0x0720);
    cells[3] = static_cast<std::uint16_t>(c.attribute << 8 | 'A');
    writer.Update(cells.data(), 3, 1);
    writer.Present();
    const std::string& out = writer.Output();
    EXPECT_NE(out.find(std::string(c.before) + "A"), std::string::npos) << ::testing::PrintToString(out);
    for (const char* colour : {"38;", "48;", "[3", ";3", "[4", ";4", "[9", ";9"})
      EXPECT_EQ(out.find(colour), std::string::npos) << colour << " in " << ::testing::PrintToString(out);
  }
}

TEST(TerminalWriter, ColoursThroughThePaletteAtEveryDepth) {
  // The scheme's palette: entry 0 is 08h, blue at one third (000055h);
  // entry 6 is 00h, black; 1 is 01h, blue; 14 is 3Eh, bright yellow.
  struct Case {
    ColorDepth depth;
    std::uint8_t attribute;
    const char* sgr;
    const char* clearBackground;  // of the blank screen, attribute 07h
  } cases[] = {
      {ColorDepth::TrueColor, 0x1E, "\x1B[38;2;255;255;85;48;2;0;0;170m", "48;2;0;0;85m"},
      {ColorDepth::Palette256, 0x1E, "\x1B[38;5;227;48;5;19m", "48;5;17m"},
      {ColorDepth::Sixteen, 0x1E, "\x1B[93;44m", ";40m"},
      {ColorDepth::Sixteen, 0x1F, "\x1B[97;44m", ";40m"},
      // The shadow: 08h text on a 00h background. Both are black among
      // sixteen colours, so the text takes the next nearest, blue, and
      // stays readable.
      {ColorDepth::Sixteen, 0x60, "\x1B[34;40m", ";40m"},
      {ColorDepth::Palette256, 0x60, "\x1B[38;5;17;48;5;16m", "48;5;17m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.sgr));
    TerminalWriter writer({c.depth, true});
    writer.Resize(10, 2);
    writer.SetPalette(kPalette);
    writer.SetCursorShape(0x20, 0);
    writer.Clear();
    EXPECT_NE(writer.Output().find(c.clearBackground), std::string::npos) << ::testing::PrintToString(writer.Output());
    writer.Output().clear();
    std::vector<std::uint16_t> cells(20, 0x0720);
    cells[3] = static_cast<std::uint16_t>(c.attribute << 8 | 'A');
    writer.Update(cells.data(), 3, 1);
    writer.Present();
    EXPECT_NE(writer.Output().find(std::string(c.sgr) + "A"), std::string::npos) << ::testing::PrintToString(writer.Output());
  }
  // After the shadow, text in the same foreground nibble on another
  // background takes its own colour again.
  TerminalWriter writer({ColorDepth::Sixteen, true});
  writer.Resize(10, 2);
  writer.SetPalette(kPalette);
  writer.SetCursorShape(0x20, 0);
  writer.Clear();
  writer.Output().clear();
  std::vector<std::uint16_t> cells(20, 0x0720);
  cells[3] = 0x6000 | 'S';
  cells[4] = 0xE000 | 'B';
  writer.Update(cells.data(), 3, 2);
  writer.Present();
  EXPECT_NE(writer.Output().find("\x1B[34;40mS\x1B[30;103mB"), std::string::npos)
      << ::testing::PrintToString(writer.Output());
}

}  // namespace
}  // namespace zepra::bios

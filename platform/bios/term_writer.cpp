/*
 * Keeps two grids, the cells wanted and the cells the terminal is believed to show, and appends
 * the escape sequences that turn the second into the first. Update copies cells into the wanted
 * grid and marks a span of columns per row; Present walks the marked rows, joins lead and trail
 * bytes into units and writes those that differ. MoveTo and SetColours leave out what is already
 * in effect, so whatever writes output must keep the remembered cursor and attribute true or mark
 * them unknown. Resize must come before SetCursor, whose clamp needs at least one row and column.
 */
#include "platform/bios/term_writer.h"
#include "text/sjis.h"

#include <algorithm>
#include <climits>

namespace zepra::bios {
namespace {

// Attribute 07h in the high byte, a space (20h) in the low byte.
constexpr std::uint16_t kBlank = 0x0720;
// Runs of blanks at least this long are erased rather than written.
constexpr int kEraseRun = 6;
// Up to this many unchanged one-byte cells are rewritten instead of skipped.
constexpr int kRewriteGap = 3;


void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

// In SGR order, where 1 is red and 4 is blue; in the default palette attribute nibble 1 is blue
// and 4 is red, so a nibble cannot be used as an index here.
constexpr Rgb kAnsi16[16] = {
    {0x00, 0x00, 0x00}, {0xAA, 0x00, 0x00}, {0x00, 0xAA, 0x00}, {0xAA, 0x55, 0x00},
    {0x00, 0x00, 0xAA}, {0xAA, 0x00, 0xAA}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55}, {0xFF, 0xFF, 0x55},
    {0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

// The squared distance is enough for comparing, and its maximum, 3 * 255 * 255 = 195075, fits an
// int.
int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

// Each channel has a primary bit worth AAh and a secondary bit worth 55h. For 14h, bit 2 gives red
// AAh and bit 4 gives green 55h, so the result is AA5500h, brown.
Rgb EgaToRgb(std::uint8_t v) {
  auto channel = [&](int primary, int secondary) {
    return static_cast<std::uint8_t>(((v >> primary) & 1) * 0xAA + ((v >> secondary) & 1) * 0x55);
  };
  return {channel(2, 5), channel(1, 4), channel(0, 3)};
}

// Tries the 6x6x6 cube, then the 24 greys; entries 0-15 are left out because terminals let users
// redefine them. A grey must be strictly nearer to win: AAAAAAh is 75 from cube level 175 but 12
// from grey 168, which gives 232 + 16 = 248.
int Nearest256(Rgb c) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  int best = 16, bestDistance = INT_MAX;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) {
        const Rgb cube{static_cast<std::uint8_t>(kLevels[r]), static_cast<std::uint8_t>(kLevels[g]),
                       static_cast<std::uint8_t>(kLevels[b])};
        const int d = Distance(c, cube);
        if (d < bestDistance) bestDistance = d, best = 16 + 36 * r + 6 * g + b;
      }
  for (int i = 0; i < 24; ++i) {
    const auto level = static_cast<std::uint8_t>(8 + 10 * i);
    const int d = Distance(c, {level, level, level});
    if (d < bestDistance) bestDistance = d, best = 232 + i;
  }
  return best;
}

namespace {

// On a tie the lower index wins; an except of -1 rules nothing out.
int Nearest16Except(Rgb c, int except) {
  int best = 0, bestDistance = INT_MAX;
  for (int i = 0; i < 16; ++i) {
    const int d = Distance(c, kAnsi16[i]);
    if (i != except && d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

// Colours 0-7 map to 30-37 and 8-15 to 90-97, with 10 more for a background: 12 as a background is
// 90 + 4 + 10 = 104.
std::string Sgr16(int n, bool background) {
  return std::to_string((n < 8 ? 30 + n : 90 + n - 8) + (background ? 10 : 0));
}

}  // namespace

int Nearest16(Rgb c) { return Nearest16Except(c, -1); }

TerminalWriter::TerminalWriter(TerminalCaps caps) : caps_(caps) {
  SetPalette({0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00});
}

void TerminalWriter::Resize(int columns, int rows) {
  columns_ = std::max(columns, 1);
  rows_ = std::max(rows, 1);
  const std::size_t n = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
  wanted_.assign(n, kBlank);
  shown_.assign(n, kUnknown);
  shownLead_.assign(n, 0);
  // This pair means clean, and it lets the min and max in Update take the first span as it comes.
  dirtyFrom_.assign(static_cast<std::size_t>(rows_), INT_MAX);
  dirtyTo_.assign(static_cast<std::size_t>(rows_), -1);
  wantedRow_ = wantedColumn_ = 0;
  cursorRow_ = cursorColumn_ = -1;
  attrKnown_ = false;
}

void TerminalWriter::Clear() {
  std::fill(wanted_.begin(), wanted_.end(), kBlank);
  std::fill(dirtyFrom_.begin(), dirtyFrom_.end(), INT_MAX);
  std::fill(dirtyTo_.begin(), dirtyTo_.end(), -1);
  std::fill(shownLead_.begin(), shownLead_.end(), 0);
  // The colours must be set before the erase, which fills the screen with the background then in
  // effect.
  SetColours(0x07);
  if (caps_.backgroundColorErase) {
    out_ += "\x1B[H\x1B[2J";
    std::fill(shown_.begin(), shown_.end(), kBlank);
    cursorRow_ = cursorColumn_ = 0;
  } else {
    // Without that capability an erase could leave the wrong background, so nothing is erased and
    // Present writes the blanks as ordinary cells.
    std::fill(shown_.begin(), shown_.end(), kUnknown);
    for (int row = 0; row < rows_; ++row) dirtyFrom_[row] = 0, dirtyTo_[row] = columns_ - 1;
  }
  wantedRow_ = wantedColumn_ = 0;
}

void TerminalWriter::Invalidate() {
  std::fill(shown_.begin(), shown_.end(), kUnknown);
  std::fill(shownLead_.begin(), shownLead_.end(), 0);
  for (int row = 0; row < rows_; ++row) dirtyFrom_[row] = 0, dirtyTo_[row] = columns_ - 1;
  cursorRow_ = cursorColumn_ = -1;
  attrKnown_ = false;
  // Makes Present send the cursor's shape and visibility again even if the wanted shape has not
  // changed.
  shownShape_ = -1;
}

// The pointer is to the start of the whole buffer, not to the cell at first. With 80 columns,
// first 150 and count 20, row 1 is marked from 70 to 79 and row 2 from 0 to 9. A range past the
// end is cut off.
void TerminalWriter::Update(const std::uint16_t* cells, std::size_t first, std::size_t count) {
  const std::size_t end = std::min(first + count, wanted_.size());
  if (first >= end) return;
  std::copy(cells + first, cells + end, wanted_.begin() + static_cast<std::ptrdiff_t>(first));
  const std::size_t cols = static_cast<std::size_t>(columns_);
  for (std::size_t row = first / cols; row <= (end - 1) / cols; ++row) {
    const int from = row == first / cols ? static_cast<int>(first % cols) : 0;
    const int to = row == (end - 1) / cols ? static_cast<int>((end - 1) % cols) : columns_ - 1;
    // A row has one span only, so distant changes merge into it; PresentRow skips the cells
    // between them that already match.
    dirtyFrom_[row] = std::min(dirtyFrom_[row], from);
    dirtyTo_[row] = std::max(dirtyTo_[row], to);
  }
}

void TerminalWriter::SetPalette(const PaletteRegisters& palette) {
  // The test for an empty code lets the first call through even when the registers equal the
  // zeroed palette_.
  const bool changed = palette != palette_ || colourCodes_[0][0].empty();
  palette_ = palette;
  if (!changed) return;
  for (int i = 0; i < 16; ++i) {
    colourCodes_[0][i] = ColourCode(static_cast<std::uint8_t>(i), false);
    colourCodes_[1][i] = ColourCode(static_cast<std::uint8_t>(i), true);
    const Rgb c = EgaToRgb(palette_[i] & 0x3F);
    // The weights add up to 1000, so the result stays within 0-255; AAAAAAh gives 170.
    luminance_[i] = (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
  }
  // Sixteen colours are too few for the 64 palette values: two different
  // ones can land on the same colour, and text in the one on a background
  // in the other (the shadow: 08h on 00h) would vanish. Such text takes the
  // next nearest colour instead.
  int nearest[16];
  for (int fg = 0; fg < 16; ++fg) {
    apartCodes_[fg].clear();
    if (caps_.depth != ColorDepth::Sixteen) continue;
    const Rgb c = EgaToRgb(palette_[fg] & 0x3F);
    nearest[fg] = Nearest16(c);
    apartCodes_[fg] = Sgr16(Nearest16Except(c, nearest[fg]), false);
  }
  // The depth is tested first because nearest is filled in for sixteen colours only. Nibbles with
  // equal register values are not kept apart.
  for (int fg = 0; fg < 16; ++fg)
    for (int bg = 0; bg < 16; ++bg)
      apart_[fg][bg] = caps_.depth == ColorDepth::Sixteen && (palette_[fg] & 0x3F) != (palette_[bg] & 0x3F) &&
                       nearest[fg] == nearest[bg];
  // Every cell on the terminal now has the wrong colours.
  if (!shown_.empty()) {
    for (int row = 0; row < rows_; ++row) dirtyFrom_[row] = 0, dirtyTo_[row] = columns_ - 1;
    // UnitMatches compares cells, not colours, so only unknown cells get repainted. shownLead_
    // stays, since the wide glyphs are still on the terminal.
    std::fill(shown_.begin(), shown_.end(), kUnknown);
  }
  attrKnown_ = false;
}

// Gives bare SGR parameters without the escape or the final m, so that SetColours can join both
// halves in one sequence. Monochrome gives an empty string.
std::string TerminalWriter::ColourCode(std::uint8_t index, bool background) const {
  const Rgb c = EgaToRgb(palette_[index] & 0x3F);
  std::string code;
  switch (caps_.depth) {
    case ColorDepth::TrueColor:
      code = background ? "48;2;" : "38;2;";
      AppendNumber(code, c.r);
      code += ';';
      AppendNumber(code, c.g);
      code += ';';
      AppendNumber(code, c.b);
      break;
    case ColorDepth::Palette256:
      code = background ? "48;5;" : "38;5;";
      AppendNumber(code, Nearest256(c));
      break;
    case ColorDepth::Sixteen:
      code = Sgr16(Nearest16(c), background);
      break;
    case ColorDepth::Monochrome:
      break;
  }
  return code;
}

void TerminalWriter::SetCursor(int row0, int column0) {
  wantedRow_ = std::clamp(row0, 0, rows_ - 1);
  wantedColumn_ = std::clamp(column0, 0, columns_ - 1);
}

void TerminalWriter::SetCursorShape(int startLine, int endLine) {
  cursorStart_ = startLine;
  cursorEnd_ = endLine;
}

void TerminalWriter::SetColours(std::uint8_t attribute) {
  if (attrKnown_ && attribute == currentAttr_) return;
  const int fg = attribute & 0x0F, bg = attribute >> 4;
  if (caps_.depth == ColorDepth::Monochrome) {
    // Brighter than the default grey (AAAAAAh) counts as bright.
    constexpr int kBright = 180;
    // Each code starts with 0, which resets the previous one. With the default palette, 70h gives
    // reverse video, 0Fh (luminance 255) bold, and 07h (170) plain text.
    const char* code = luminance_[bg] > luminance_[fg] ? "0;7" : luminance_[fg] > kBright ? "0;1" : "0";
    if (!attrKnown_ || currentFg_ != code) {
      out_ += "\x1B[";
      out_ += code;
      out_ += 'm';
      currentFg_ = code;
    }
    currentAttr_ = attribute;
    attrKnown_ = true;
    return;
  }
  // The foreground code depends on the background as well, so a new background alone can call for
  // another foreground. That is why the code in effect is remembered as text and not as a nibble.
  const std::string& fgCode = apart_[fg][bg] ? apartCodes_[fg] : colourCodes_[0][fg];
  const bool fgSame = attrKnown_ && fgCode == currentFg_;
  const bool bgSame = attrKnown_ && bg == (currentAttr_ >> 4);
  out_ += "\x1B[";
  if (!fgSame) out_ += fgCode;
  if (!fgSame && !bgSame) out_ += ';';
  if (!bgSame) out_ += colourCodes_[1][bg];
  out_ += 'm';
  currentFg_ = fgCode;
  currentAttr_ = attribute;
  attrKnown_ = true;
}

// Builds the absolute move, leaving out parameters that default to 1, and replaces it if a move
// within the row is shorter. From column 10 to 12 in row 5, the absolute form takes 7 bytes, the
// column form 5 and the relative form 4.
void TerminalWriter::MoveTo(int row, int column) {
  if (cursorRow_ == row && cursorColumn_ == column) return;
  std::string best = "\x1B[";
  if (row != 0 || column != 0) AppendNumber(best, row + 1);
  if (column != 0) {
    best += ';';
    AppendNumber(best, column + 1);
  }
  best += 'H';
  // An unknown cursor row is -1 and never equals a real row, so the relative forms are used only
  // from a known position.
  if (cursorRow_ == row && cursorColumn_ >= 0) {
    std::string alt;
    if (column == 0) {
      alt = "\r";
    } else {
      const int delta = column - cursorColumn_;
      alt = "\x1B[";
      if (delta > 0) {
        if (delta > 1) AppendNumber(alt, delta);
        alt += 'C';
      } else {
        if (delta < -1) AppendNumber(alt, -delta);
        alt += 'D';
      }
      std::string cha = "\x1B[";
      AppendNumber(cha, column + 1);
      cha += 'G';
      if (cha.size() < alt.size()) alt = cha;
    }
    if (alt.size() < best.size()) best = alt;
  }
  out_ += best;
  cursorRow_ = row;
  cursorColumn_ = column;
}

// Equal cells are not enough, because pairing can shift under them. If 82h is put before a shown
// pair 82h A0h, the first two bytes become the pair and A0h stands alone: its cell is unchanged
// but must be redrawn. kUnknown exceeds 16 bits, so it matches no wanted cell.
bool TerminalWriter::UnitMatches(int row, const Unit& unit) const {
  const std::size_t at = At(row, unit.column);
  if (unit.width == 2) return shownLead_[at] && shown_[at] == wanted_[at] && shown_[at + 1] == wanted_[at + 1];
  return shown_[at] == wanted_[at] && !shownLead_[at] && !(unit.column > 0 && shownLead_[at - 1]);
}

void TerminalWriter::WriteUnit(int row, const Unit& unit) {
  const std::size_t at = At(row, unit.column);
  const std::uint16_t cell = wanted_[at];
  // A pair is drawn in the lead cell's colours; the trail's attribute is only recorded for later
  // comparisons.
  SetColours(static_cast<std::uint8_t>(cell >> 8));
  // A glyph written over half of a wide one takes the other half with it.
  if (unit.column > 0 && shownLead_[at - 1]) shownLead_[at - 1] = 0, shown_[at - 1] = kUnknown;
  if (unit.width == 1) {
    // The right half of the old wide glyph disappears too. Marked unknown, it is redrawn when
    // PresentRow reaches that column, which its widened range includes.
    if (shownLead_[at]) shown_[at + 1] = kUnknown;
    MoveTo(row, unit.column);
    out_ += glyphs_.Single(static_cast<std::uint8_t>(cell & 0xFF)).Text();
    shown_[at] = cell;
    shownLead_[at] = 0;
    cursorColumn_ = unit.column + 1;
  } else {
    const std::uint16_t trail = wanted_[at + 1];
    if (unit.column + 2 < columns_ && shownLead_[at + 1]) shownLead_[at + 1] = 0, shown_[at + 2] = kUnknown;
    const Glyph& glyph = glyphs_.Pair(static_cast<std::uint8_t>(cell & 0xFF), static_cast<std::uint8_t>(trail & 0xFF));
    if (glyph.surelyWide) {
      MoveTo(row, unit.column);
      out_ += glyph.Text();
      cursorColumn_ = unit.column + 2;
    } else {
      // Shown one column wide by some terminals, two by others: a blank in
      // the second column first keeps the layout either way.
      MoveTo(row, unit.column + 1);
      out_ += ' ';
      cursorColumn_ = unit.column + 2;
      // A pad in the last column leaves the cursor there, not past it.
      if (cursorColumn_ >= columns_) cursorRow_ = -1;
      MoveTo(row, unit.column);
      out_ += glyph.Text();
      // The terminal may have advanced by one column or two, so the next move has to be absolute.
      cursorRow_ = -1;
    }
    shown_[at] = cell;
    shown_[at + 1] = trail;
    shownLead_[at] = 1;
    shownLead_[at + 1] = 0;
  }
  if (cursorColumn_ >= columns_) cursorRow_ = -1;  // no wrap: where it rests is the terminal's business
}

void TerminalWriter::PresentRow(int row, int from, int to) {
  // Units of the wanted row: a lead byte and a trail byte are one glyph.
  std::vector<Unit> units;
  units.reserve(static_cast<std::size_t>(columns_));
  std::vector<int> unitOf(static_cast<std::size_t>(columns_));
  // Parsing starts at column 0 and not at from, because whether a byte is a lead or a trail
  // depends on the bytes before it. A lead byte in the last column stays a single cell.
  for (int c = 0; c < columns_;) {
    const unsigned b = wanted_[At(row, c)] & 0xFF;
    const bool pair = c + 1 < columns_ && IsSjisLead(b) && IsSjisTrail(wanted_[At(row, c + 1)] & 0xFF);
    const int width = pair ? 2 : 1;
    for (int k = 0; k < width; ++k) unitOf[static_cast<std::size_t>(c + k)] = static_cast<int>(units.size());
    units.push_back({c, width});
    c += width;
  }
  // Widen the range to whole glyphs, wanted and shown.
  for (bool changed = true; changed;) {
    // One widening can expose another half glyph. With from at 5, a shown glyph over 4-5 moves it
    // to 4, and a wanted pair over 3-4 then moves it to 3. The range only grows within the row, so
    // the loop ends.
    changed = false;
    const Unit& first = units[static_cast<std::size_t>(unitOf[static_cast<std::size_t>(from)])];
    if (first.column < from) from = first.column, changed = true;
    if (from > 0 && shownLead_[At(row, from - 1)]) --from, changed = true;
    const Unit& last = units[static_cast<std::size_t>(unitOf[static_cast<std::size_t>(to)])];
    if (last.column + last.width - 1 > to) to = last.column + last.width - 1, changed = true;
    if (to + 1 < columns_ && shownLead_[At(row, to)]) ++to, changed = true;
  }
  for (int u = unitOf[static_cast<std::size_t>(from)]; u < static_cast<int>(units.size()); ++u) {
    const Unit& unit = units[static_cast<std::size_t>(u)];
    if (unit.column > to) break;
    if (UnitMatches(row, unit)) continue;
    const std::size_t at = At(row, unit.column);
    const std::uint16_t cell = wanted_[at];
    // A run of blanks in one colour: erase it.
    if (unit.width == 1 && (cell & 0xFF) == ' ' && caps_.backgroundColorErase) {
      // The whole cell is compared, attribute included, so a run never spans two colours.
      int end = unit.column;
      while (end + 1 <= to && wanted_[At(row, end + 1)] == cell) ++end;
      const int length = end - unit.column + 1;
      if (length >= kEraseRun) {
        // The glyph that straddles either end of the run goes with it.
        if (end + 1 < columns_ && shownLead_[At(row, end)]) shown_[At(row, end + 1)] = kUnknown;
        if (unit.column > 0 && shownLead_[at - 1]) shownLead_[at - 1] = 0, shown_[at - 1] = kUnknown;
        SetColours(static_cast<std::uint8_t>(cell >> 8));
        MoveTo(row, unit.column);
        // A run that reaches the last column needs no count. Neither erase moves the cursor, so
        // the position recorded by MoveTo still holds.
        if (end == columns_ - 1) {
          out_ += "\x1B[K";
        } else {
          out_ += "\x1B[";
          AppendNumber(out_, length);
          out_ += 'X';
        }
        for (int c = unit.column; c <= end; ++c) shown_[At(row, c)] = cell, shownLead_[At(row, c)] = 0;
        // The loop's increment then goes on to the unit after the run.
        u = unitOf[static_cast<std::size_t>(end)];
        continue;
      }
    }
    // A short gap of unchanged one-byte cells in the current colours is
    // cheaper to write again than to jump over.
    if (cursorRow_ == row && cursorColumn_ >= 0 && cursorColumn_ < unit.column &&
        unit.column - cursorColumn_ <= kRewriteGap && attrKnown_) {
      // Each gap cell must print as one byte in the colours now in effect. Three cells then cost 3
      // bytes, while even the shortest relative move, by one column, takes 3 and a longer one 4.
      bool cheap = true;
      for (int c = cursorColumn_; c < unit.column && cheap; ++c) {
        const std::uint16_t w = wanted_[At(row, c)];
        cheap = units[static_cast<std::size_t>(unitOf[static_cast<std::size_t>(c)])].width == 1 &&
                (w >> 8) == currentAttr_ && glyphs_.Single(w & 0xFF).length == 1 &&
                shown_[At(row, c)] == w && !shownLead_[At(row, c)];
      }
      if (cheap) {
        for (int c = cursorColumn_; c < unit.column; ++c) out_ += glyphs_.Single(wanted_[At(row, c)] & 0xFF).Text();
        // The cursor now stands at the unit, so WriteUnit needs no move for a one-cell or surely
        // wide glyph.
        cursorColumn_ = unit.column;
      }
    }
    WriteUnit(row, unit);
  }
}

void TerminalWriter::Present() {
  for (int row = 0; row < rows_; ++row) {
    if (dirtyFrom_[row] > dirtyTo_[row]) continue;
    const int from = dirtyFrom_[row], to = dirtyTo_[row];
    dirtyFrom_[row] = INT_MAX;
    dirtyTo_[row] = -1;
    PresentRow(row, from, to);
  }
  // Cursor: hidden (start line 20h), a block for the overwrite shape (from
  // the top), else an underline; both blink as the hardware cursor does.
  const int shape = cursorStart_ >= 0x20 ? 0 : cursorStart_ <= 2 ? 1 : 3;
  // This move comes after all rows, since writing them leaves the cursor elsewhere. A hidden
  // cursor is not moved.
  if (shape != 0) MoveTo(wantedRow_, wantedColumn_);
  if (shape != shownShape_) {
    if (shape == 0) {
      out_ += "\x1B[?25l";
    } else {
      // Covers both hidden (0) and unknown (-1); going from block to underline sends only the
      // shape.
      if (shownShape_ <= 0) out_ += "\x1B[?25h";
      out_ += "\x1B[";
      AppendNumber(out_, shape);
      out_ += " q";
    }
    shownShape_ = shape;
  }
}

}  // namespace zepra::bios

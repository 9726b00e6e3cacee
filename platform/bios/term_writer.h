// Turns the cells the program refreshes into terminal output: it keeps what
// the terminal shows and writes only cells that differ, with the cheapest
// cursor moves and colour changes it can find. Output collects in a string
// the console writes out; nothing here touches the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bios/term_glyphs.h"
#include "platform/bios/video_bios.h"

namespace zepra::bios {

// Monochrome (NO_COLOR): no colours, only what the palette's brightness
// can say: reverse video where the background is the lighter of the two
// (bars, buttons, the input field), bold for bright text.
enum class ColorDepth { Monochrome, Sixteen, Palette256, TrueColor };

struct TerminalCaps {
  ColorDepth depth = ColorDepth::Palette256;
  bool backgroundColorErase = true;  // erasures take the current background
};

// The colour a palette register value (EGA rgbRGB) stands for.
struct Rgb {
  std::uint8_t r, g, b;
};
Rgb EgaToRgb(std::uint8_t value);
int Nearest256(Rgb colour);  // 16-255
int Nearest16(Rgb colour);   // ANSI 0-15

class TerminalWriter {
 public:
  explicit TerminalWriter(TerminalCaps caps);

  const TerminalCaps& Caps() const { return caps_; }
  // A new size; the terminal's content is unknown until Clear.
  void Resize(int columns, int rows);
  // Blank display (0720h everywhere), cursor home.
  void Clear();
  // Forget what the terminal shows; the next Present rewrites everything.
  void Invalidate();
  // The shadow buffer's cells first..first+count are to be shown.
  void Update(const std::uint16_t* cells, std::size_t first, std::size_t count);
  void SetPalette(const PaletteRegisters& palette);
  void SetCursor(int row0, int column0);
  void SetCursorShape(int startLine, int endLine);
  // Appends what makes the terminal show the wanted cells and cursor.
  void Present();

  std::string& Output() { return out_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

 private:
  struct Unit {
    int column, width;
  };
  void PresentRow(int row, int from, int to);
  void WriteUnit(int row, const Unit& unit);
  void MoveTo(int row, int column);
  void SetColours(std::uint8_t attribute);
  std::string ColourCode(std::uint8_t index, bool background) const;
  bool UnitMatches(int row, const Unit& unit) const;
  std::size_t At(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
  }

  TerminalCaps caps_;
  GlyphTable glyphs_;
  int columns_ = 0, rows_ = 0;
  std::vector<std::uint16_t> wanted_;
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFF;
  std::vector<std::uint32_t> shown_;
  std::vector<std::uint8_t> shownLead_;  // a two-column glyph starts here
  std::vector<int> dirtyFrom_, dirtyTo_;  // per row, columns; from > to: clean
  PaletteRegisters palette_{};
  std::string colourCodes_[2][16];  // SGR parameters by nibble, fore/background
  std::string apartCodes_[16];      // foreground kept apart from a background of the same colour
  bool apart_[16][16] = {};         // by foreground, background nibble
  int luminance_[16] = {};           // of each palette entry, for Monochrome
  std::string currentFg_;            // the foreground code in effect
  std::uint8_t currentAttr_ = 0;
  bool attrKnown_ = false;
  int cursorRow_ = -1, cursorColumn_ = -1;  // where the terminal's cursor is; -1 unknown
  int wantedRow_ = 0, wantedColumn_ = 0;
  int cursorStart_ = 6, cursorEnd_ = 7;
  int shownShape_ = -1;   // DECSCUSR value, 0 hidden
  std::string out_;
};

}  // namespace zepra::bios

// Code page 932 cells as terminal glyphs (UTF-8): single bytes, double-byte
// pairs as one wide glyph, the DOS/V frame pieces as box drawing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace zepra::bios {

struct Glyph {
  char utf8[4] = {};
  std::uint8_t length = 0;
  // Two-cell glyphs: true when every terminal shows the character two
  // columns wide. Others (Greek, Cyrillic, some symbols) are "ambiguous"
  // and the writer pads them so that either width keeps the layout.
  bool surelyWide = false;
  std::string_view Text() const { return {utf8, length}; }
};

class GlyphTable {
 public:
  GlyphTable();
  ~GlyphTable();
  GlyphTable(const GlyphTable&) = delete;
  GlyphTable& operator=(const GlyphTable&) = delete;

  // A cell shown alone (a lead byte without its trail shows a placeholder).
  const Glyph& Single(std::uint8_t byte) const { return single_[byte]; }
  // A lead and trail byte as one two-cell glyph; a pair with no character
  // shows a wide placeholder.
  const Glyph& Pair(std::uint8_t lead, std::uint8_t trail);

 private:
  void ConvertLead(std::uint8_t lead);
  std::array<Glyph, 256> single_;
  struct Row;
  std::array<std::unique_ptr<Row>, 256> pairs_;
};

// The UTF-8 of one code point.
Glyph GlyphFromCodePoint(char32_t codePoint, bool wide);
// Code points in ranges that terminals show two columns wide.
bool IsSurelyWide(char32_t codePoint);

}  // namespace zepra::bios

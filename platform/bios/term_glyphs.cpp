#include "platform/bios/term_glyphs.h"
#include "text/cp932.h"
#include "text/sjis.h"

#include <cstring>

namespace zepra::bios {
namespace {

// A byte that is no character (7Fh, 80h, A0h, FDh-FFh, a lead byte alone, a
// control byte): the broken bar, narrow on every terminal (East Asian width
// Na, never ambiguous) and unlike the half-width katakana middle dot A5h.
constexpr char32_t kNarrowPlaceholder = 0x00A6;
constexpr char32_t kWidePlaceholder = 0x30FB;    // katakana middle dot


// What the DOS/V font shows for the control bytes the program writes.
struct ControlGlyph {
  std::uint8_t byte;
  char32_t codePoint;
};
constexpr ControlGlyph kControlGlyphs[] = {
    {0x00, U' '},     {0x01, U'\u250C'}, {0x02, U'\u2510'}, {0x03, U'\u2514'}, {0x04, U'\u2518'},
    {0x05, U'\u2502'}, {0x06, U'\u2500'}, {0x17, U'\u2524'}, {0x19, U'\u251C'}, {0x1B, U'\u2190'},
};

}  // namespace

struct GlyphTable::Row {
  std::array<Glyph, 256> trail;
};

bool IsSurelyWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
}

Glyph GlyphFromCodePoint(char32_t c, bool wide) {
  Glyph g;
  auto put = [&](unsigned v) { g.utf8[g.length++] = static_cast<char>(v); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
  g.surelyWide = wide && IsSurelyWide(c);
  return g;
}

GlyphTable::GlyphTable() {
  for (unsigned b = 0; b < 256; ++b) {
    char32_t c = kNarrowPlaceholder;
    if (b >= 0x20 && b <= 0x7E) c = b;  // 5Ch stays a backslash: these are paths
    if (b >= 0xA1 && b <= 0xDF) c = 0xFF61 + (b - 0xA1);
    single_[b] = GlyphFromCodePoint(c, false);
  }
  for (const ControlGlyph& g : kControlGlyphs) single_[g.byte] = GlyphFromCodePoint(g.codePoint, false);
}

GlyphTable::~GlyphTable() = default;

const Glyph& GlyphTable::Pair(std::uint8_t lead, std::uint8_t trail) {
  if (!pairs_[lead]) ConvertLead(lead);
  return pairs_[lead]->trail[trail];
}

void GlyphTable::ConvertLead(std::uint8_t lead) {
  auto row = std::make_unique<Row>();
  for (Glyph& g : row->trail) g = GlyphFromCodePoint(kWidePlaceholder, true);
  for (unsigned trail = 0; trail < 256; ++trail) {
    if (!IsSjisLead(lead) || !IsSjisTrail(trail)) continue;
    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    const Cp932Char c = DecodeCp932(std::string_view(in, 2));
    if (c.length != 2 || c.code < 0x20) continue;
    row->trail[trail] = GlyphFromCodePoint(c.code, true);
  }
  pairs_[lead] = std::move(row);
}

}  // namespace zepra::bios

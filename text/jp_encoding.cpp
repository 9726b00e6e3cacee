/*
 * Guesses the encoding of Japanese text and turns it into code page 932 as its bytes come in. The
 * guess reads the same bytes as Shift-JIS, EUC-JP and UTF-8 and takes the reading with the fewest
 * errors, then the most kana. The decoder gets one byte per Feed call and keeps an unfinished
 * character in pending_ and, depending on the encoding, bytes_ or code_. After a Feed the caller
 * has to ask TakeAgain and, if it is true, feed the same byte once more, or the start of the next
 * character is lost.
 */
#include "text/jp_encoding.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "text/cp932.h"

namespace zepra {
namespace {

constexpr std::uint8_t kEsc = 0x1B, kShiftOut = 0x0E, kShiftIn = 0x0F;
// The placeholder of names the list cannot show, the same in the viewer.
constexpr char kPlaceholder[2] = {'\x81', '\xA6'};

// ISO-2022-JP character sets (the decoder's shift state).
constexpr std::uint8_t kAscii = 0, kJisX0208 = 1, kKatakana = 2, kJisX0212 = 3;

int Placeholder(char* out) {
  out[0] = kPlaceholder[0];
  out[1] = kPlaceholder[1];
  return 2;
}

// A JIS X 0208 row and cell (21h to 7Eh each) as a Shift-JIS pair.
int JisToSjis(std::uint8_t j1, std::uint8_t j2, char* out) {
  // Two JIS rows share one lead byte, the odd row with the lower trail bytes and the even row with
  // the upper. Row 24h, cell 22h gives 1 + 81h = 82h and 22h + 7Eh = A0h.
  int s1 = ((j1 - 0x21) >> 1) + 0x81;
  // Leads jump from 9Fh to E0h, past the single-byte katakana.
  if (s1 > 0x9F) s1 += 0x40;
  // An odd row skips trail 7Fh: cell 5Fh gives 7Eh and cell 60h gives 80h.
  const int s2 = (j1 & 1) ? j2 + 0x1F + (j2 >= 0x60 ? 1 : 0) : j2 + 0x7E;
  out[0] = static_cast<char>(s1);
  out[1] = static_cast<char>(s2);
  return 2;
}

bool InRange(std::uint8_t c, int low, int high) { return c >= low && c <= high; }

struct Reading {
  int errors = 0;
  int kana = 0;  // kana and Japanese punctuation read
};

Reading ReadAsSjis(std::string_view s) {
  Reading r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    // Half-width katakana are valid but not counted as kana, since the bytes of EUC-JP kana can
    // fall in this range too.
    if (b < 0x80 || InRange(b, 0xA1, 0xDF)) continue;
    if (!(InRange(b, 0x81, 0x9F) || InRange(b, 0xE0, 0xFC))) {
      ++r.errors;
      continue;
    }
    if (i + 1 == s.size()) break;  // cut by the end
    const auto t = static_cast<std::uint8_t>(s[++i]);
    if (!(InRange(t, 0x40, 0x7E) || InRange(t, 0x80, 0xFC))) {
      ++r.errors;
      continue;
    }
    if ((b == 0x82 && InRange(t, 0x9F, 0xF1)) || (b == 0x83 && InRange(t, 0x40, 0x96)) ||
        (b == 0x81 && InRange(t, 0x41, 0x5B)))
      ++r.kana;
  }
  return r;
}

Reading ReadAsEuc(std::string_view s) {
  Reading r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    if (b < 0x80) continue;
    const std::size_t length = b == 0x8F ? 3 : 2;
    if (!(b == 0x8E || b == 0x8F || InRange(b, 0xA1, 0xFE))) {
      ++r.errors;
      continue;
    }
    if (i + length > s.size()) break;  // cut by the end
    const auto t = static_cast<std::uint8_t>(s[i + 1]);
    const bool valid = b == 0x8E ? InRange(t, 0xA1, 0xDF)
                                 : InRange(t, 0xA1, 0xFE) &&
                                       (b != 0x8F || InRange(static_cast<std::uint8_t>(s[i + 2]), 0xA1, 0xFE));
    // Only the lead byte is passed over, so the byte after it is tried as a lead of its own.
    if (!valid) {
      ++r.errors;
      continue;
    }
    if ((b == 0xA4 && InRange(t, 0xA1, 0xF3)) || (b == 0xA5 && InRange(t, 0xA1, 0xF6)) ||
        (b == 0xA1 && InRange(t, 0xA2, 0xBC)))
      ++r.kana;
    i += length - 1;
  }
  return r;
}

Reading ReadAsUtf8(std::string_view s) {
  Reading r;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = DecodeUtf8Char(s.substr(i));
    if (c.length == 0) {
      const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      if (i + need > s.size() && b >= 0xC2) break;  // cut by the end
      ++r.errors;
      ++i;
      continue;
    }
    if (InRange(static_cast<std::uint8_t>(c.code >> 8), 0x30, 0x30)) ++r.kana;  // U+3000 to U+30FF
    i += c.length;
  }
  return r;
}

// Looks for switches into JIS X 0208 or katakana; ESC ( B alone, a switch to ASCII, does not
// count.
bool HasIso2022Escape(std::string_view s) {
  return s.find("\x1B$B") != std::string_view::npos || s.find("\x1B$@") != std::string_view::npos ||
         s.find("\x1B(I") != std::string_view::npos;
}

}  // namespace

TextEncoding NextEncoding(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Sjis: return TextEncoding::EucJp;
    case TextEncoding::EucJp: return TextEncoding::Iso2022Jp;
    case TextEncoding::Iso2022Jp: return TextEncoding::Utf8;
    case TextEncoding::Utf8: break;
  }
  return TextEncoding::Sjis;
}

std::string_view EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Sjis: return "SJIS";
    case TextEncoding::EucJp: return "EUC";
    case TextEncoding::Iso2022Jp: return "JIS";
    case TextEncoding::Utf8: break;
  }
  return "UTF-8";
}

std::string_view EncodingTitle(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Sjis: return "SJS";
    case TextEncoding::EucJp: return "EUC";
    case TextEncoding::Iso2022Jp: return "JIS";
    case TextEncoding::Utf8: break;
  }
  return "UTF";
}

TextEncoding DetectEncoding(std::string_view bytes) {
  bool eightBit = false;
  for (char c : bytes) {
    if (static_cast<std::uint8_t>(c) >= 0x80) {
      eightBit = true;
      break;
    }
  }
  // With no byte from 80h up, the three readings below would all come out with no errors and no
  // kana, so only an escape can tell.
  if (!eightBit) return HasIso2022Escape(bytes) ? TextEncoding::Iso2022Jp : TextEncoding::Sjis;
  // In the order that wins a tie.
  const std::array<std::pair<TextEncoding, Reading>, 3> readings = {{
      {TextEncoding::Sjis, ReadAsSjis(bytes)},
      {TextEncoding::EucJp, ReadAsEuc(bytes)},
      {TextEncoding::Utf8, ReadAsUtf8(bytes)},
  }};
  const auto* best = &readings[0];
  for (const auto& r : readings) {
    // Strict comparisons keep the earlier entry on a tie. A4h A2h reads as two half-width katakana
    // in Shift-JIS, with no errors and no kana, but as one kana in EUC-JP, so EUC-JP wins.
    const bool fewerErrors = r.second.errors < best->second.errors;
    const bool moreKana = r.second.errors == best->second.errors && r.second.kana > best->second.kana;
    if (fewerErrors || moreKana) best = &r;
  }
  return best->first;
}

void Cp932Decoder::Reset(TextEncoding encoding, std::uint8_t shift) {
  encoding_ = encoding;
  shift_ = encoding == TextEncoding::Iso2022Jp ? shift : 0;
  pending_ = 0;
  need_ = 0;
  code_ = 0;
  again_ = false;
}

int Cp932Decoder::Feed(std::uint8_t c, char* out) {
  switch (encoding_) {
    case TextEncoding::EucJp: return FeedEuc(c, out);
    case TextEncoding::Iso2022Jp: return FeedJis(c, out);
    case TextEncoding::Utf8: return FeedUtf8(c, out);
    case TextEncoding::Sjis: break;
  }
  // Shift-JIS goes through unchecked, so a two-byte character comes out over two calls and
  // pending_ stays 0.
  out[0] = static_cast<char>(c);
  return 1;
}

int Cp932Decoder::FeedEuc(std::uint8_t c, char* out) {
  if (pending_ == 0) {
    if (c < 0x80) {
      out[0] = static_cast<char>(c);
      return 1;
    }
    if (c == 0x8E || c == 0x8F || InRange(c, 0xA1, 0xFE)) {
      bytes_[0] = c;
      pending_ = 1;
      return 0;
    }
    return Placeholder(out);
  }
  const std::uint8_t lead = bytes_[0];
  const bool fits = lead == 0x8E ? InRange(c, 0xA1, 0xDF) : InRange(c, 0xA1, 0xFE);
  if (!fits) {
    // The character broke off: its placeholder; this byte is taken again.
    pending_ = 0;
    // pending_ is already 0, so the byte fed again starts afresh and cannot ask for a third turn.
    again_ = true;
    return Placeholder(out);
  }
  bytes_[pending_++] = c;
  if (lead == 0x8F && pending_ < 3) return 0;
  pending_ = 0;
  if (lead == 0x8E) {
    // Half-width katakana have the same value in code page 932: 8Eh B1h becomes B1h.
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (lead == 0x8F) return Placeholder(out);  // JIS X 0212: not in code page 932
  // Clearing the high bits gives the JIS row and cell: A4h A2h becomes 24h 22h, then 82h A0h.
  return JisToSjis(static_cast<std::uint8_t>(lead - 0x80), static_cast<std::uint8_t>(c - 0x80), out);
}

int Cp932Decoder::FeedJis(std::uint8_t c, char* out) {
  // The first byte of a double-byte character is 21h to 7Eh, so 1Bh in bytes_[0] can only be an
  // escape under way.
  if (pending_ > 0 && bytes_[0] == kEsc) {
    bytes_[pending_++] = c;
    const std::uint8_t kind = bytes_[1];
    std::optional<std::uint8_t> set;
    bool more = false;
    if (pending_ == 2) {
      more = c == '$' || c == '(';
    } else if (pending_ == 3 && kind == '$') {
      if (c == 'B' || c == '@') set = kJisX0208;
      more = c == '(';
    } else if (pending_ == 3 && kind == '(') {
      if (c == 'B' || c == 'J' || c == 'H') set = kAscii;
      if (c == 'I') set = kKatakana;
    } else if (pending_ == 4) {
      // Only ESC $ ( gets as far as a fourth byte, which either names a set or ends the sequence,
      // so bytes_ cannot overflow. A refused sequence can put all four bytes into out.
      if (c == 'D') set = kJisX0212;
      if (c == 'B' || c == '@' || c == 'Q') set = kJisX0208;
    }
    if (set) {
      shift_ = *set;
      pending_ = 0;
      return 0;
    }
    if (more) return 0;
    // No sequence of this encoding: its bytes as they are.
    const int n = pending_;
    std::memcpy(out, bytes_, static_cast<std::size_t>(n));
    pending_ = 0;
    return n;
  }
  if (pending_ > 0) {  // the first byte of a double-byte character
    pending_ = 0;
    if (InRange(c, 0x21, 0x7E)) {
      if (shift_ == kJisX0212) return Placeholder(out);
      return JisToSjis(bytes_[0], c, out);
    }
    // The byte may be an ESC or a line end, so it is not swallowed with the broken character.
    again_ = true;
    return Placeholder(out);
  }
  if (c == kEsc) {
    bytes_[0] = c;
    pending_ = 1;
    return 0;
  }
  if (c == kShiftOut || c == kShiftIn) {
    shift_ = c == kShiftOut ? kKatakana : kAscii;
    return 0;
  }
  // Spaces and control characters fall outside 21h to 7Eh and pass through below with the
  // double-byte set still in force.
  if ((shift_ == kJisX0208 || shift_ == kJisX0212) && InRange(c, 0x21, 0x7E)) {
    bytes_[0] = c;
    pending_ = 1;
    return 0;
  }
  if (shift_ == kKatakana && InRange(c, 0x21, 0x5F)) {
    out[0] = static_cast<char>(c + 0x80);
    return 1;
  }
  if (c >= 0x80) return Placeholder(out);
  out[0] = static_cast<char>(c);
  return 1;
}

int Cp932Decoder::FeedUtf8(std::uint8_t c, char* out) {
  if (pending_ == 0) {
    if (c < 0x80) {
      out[0] = static_cast<char>(c);
      return 1;
    }
    if (InRange(c, 0xC2, 0xDF)) need_ = 2, code_ = c & 0x1Fu;
    else if (InRange(c, 0xE0, 0xEF)) need_ = 3, code_ = c & 0x0Fu;
    else if (InRange(c, 0xF0, 0xF4)) need_ = 4, code_ = c & 0x07u;
    else return Placeholder(out);
    pending_ = 1;
    return 0;
  }
  if ((c & 0xC0) != 0x80) {
    pending_ = 0;
    again_ = true;
    return Placeholder(out);
  }
  // E3h 81h 82h builds up 3h, C1h and then 3042h.
  code_ = code_ << 6 | (c & 0x3Fu);
  if (++pending_ < need_) return 0;
  pending_ = 0;
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // A lead of F4h can reach past 10FFFFh; no test is needed here, since EncodeCp932 refuses
  // everything above FFFFh.
  if (code_ < kMin[need_] || (code_ >= 0xD800 && code_ <= 0xDFFF)) return Placeholder(out);
  if (code_ == 0xFEFF) return 0;  // the byte-order mark shows nothing
  const std::optional<std::string> bytes = EncodeCp932(code_);
  if (!bytes || bytes->empty()) return Placeholder(out);
  std::memcpy(out, bytes->data(), bytes->size());
  return static_cast<int>(bytes->size());
}

}  // namespace zepra

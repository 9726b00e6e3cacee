// Shift-JIS (code page 932) byte-string helpers used all over the program.
// Every operation keeps double-byte characters whole: a trail byte that looks
// like a letter, '\\', ':' or '/' is never treated as one.
#pragma once

#include <string>
#include <string_view>

namespace zepra {

constexpr bool IsSjisLead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool IsSjisTrail(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Single-byte letters only; lead bytes take their trail byte with them.
std::string& StrUpperSjis(std::string& text);
std::string& StrLowerSjis(std::string& text);

// DOS keeps a leading E5h of a directory entry as 05h.
std::string& FixE5Marker(std::string& name);

// Replaces what follows the last '\\' (else the last ':') with name; with
// neither, path becomes name.
std::string& ReplaceFileName(std::string& path, std::string_view name);

// The fixed 12-column list form of an 8.3 name ("README  .TXT"); "." and
// ".." stay as they are. A flag whose first character is not '1' gives lower
// case.
std::string FormatDisplayName(std::string_view name, std::string_view flag);

// Equal but for the case of single-byte letters; pairs compare as they are.
bool EqualNoCaseSjis(std::string_view a, std::string_view b);

// Index of the last single-byte occurrence of c, or npos; trail bytes skipped.
std::size_t LastSjisChar(std::string_view text, char c);

// Whether text[i] starts a double-byte character: a lead byte followed by a
// byte that can be a trail byte. A lead byte before '/' or a blank is a
// single byte, as the drive layer reads it, so every path splits alike.
inline bool IsSjisPair(std::string_view text, std::size_t i) {
  return i + 1 < text.size() && IsSjisLead(static_cast<unsigned char>(text[i])) &&
         IsSjisTrail(static_cast<unsigned char>(text[i + 1]));
}

// Whether the last character is a single-byte '\\' (or '/' with
// slashToo); a trail byte 5Ch is not a separator.
bool EndsWithSeparator(std::string_view text, bool slashToo = true);

// Whether c stands in text as a single byte (not as a trail byte).
bool HasSjisChar(std::string_view text, char c);

// What follows the last single-byte '\\', '/' or ':' (all of text when
// there is none).
std::string LastComponent(std::string_view path);

// A copy with the single-byte letters upper-cased.
std::string UpperAscii(std::string_view text);

}  // namespace zepra

/*
 * Converts text between code page 932 and UTF-8 one character at a time, with constant tables for
 * the code page side. The two whole-string functions share a shape: decode the character at the
 * front, encode its code point, drop its bytes and go round again until nothing is left. A length
 * of 0 is how the decoders report failure, so it has to be tested before the prefix is removed, or
 * the loop would never end. One bad character fails the whole conversion, and no partial text
 * comes out.
 */
#include "text/cp932.h"

namespace zepra {
namespace {

#include "cp932_table.inc"

constexpr std::uint16_t kNone = 0xFFFF;

}  // namespace

Cp932Char DecodeCp932(std::string_view bytes) {
  if (bytes.empty()) return {};
  const auto b = static_cast<unsigned char>(bytes[0]);
  if (kSingle[b] != kNone) return {kSingle[b], 1};
  // kPair begins at lead byte 80h, so a smaller byte must stop here or the index below would be
  // negative. For 82h A0h the index is 2 * 256 + 160 = 672.
  if (b < 0x80 || bytes.size() < 2) return {};
  const std::uint16_t c = kPair[(b - 0x80) * 256 + static_cast<unsigned char>(bytes[1])];
  if (c == kNone) return {};
  return {c, 2};
}

std::optional<std::string> EncodeCp932(char32_t code) {
  // Zero marks an empty slot in kReverse, so the NUL character has to be answered before the
  // lookup.
  if (code == 0) return std::string(1, '\0');
  if (code > 0xFFFF) return std::nullopt;
  const std::uint16_t bytes = kReverse[code];
  if (bytes == 0) return std::nullopt;
  if (bytes < 0x100) return std::string(1, static_cast<char>(bytes));
  return std::string{static_cast<char>(bytes >> 8), static_cast<char>(bytes & 0xFF)};
}

Utf8Char DecodeUtf8Char(std::string_view s) {
  if (s.empty()) return {};
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  std::size_t n;
  char32_t code;
  if (lead < 0x80) return {lead, 1};
  if (lead >= 0xC2 && lead < 0xE0) n = 2, code = lead & 0x1Fu;
  else if (lead >= 0xE0 && lead < 0xF0) n = 3, code = lead & 0x0Fu;
  else if (lead >= 0xF0 && lead < 0xF5) n = 4, code = lead & 0x07u;
  else return {};
  if (s.size() < n) return {};
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return {};
    code = code << 6 | (b(i) & 0x3Fu);
  }
  // The least code point for each length, to refuse overlong forms: E0h 80h 80h decodes to 0,
  // below the 800h that three bytes must reach.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kMin[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, n};
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::optional<std::string> Cp932ToUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size() + in.size() / 2);
  while (!in.empty()) {
    const Cp932Char c = DecodeCp932(in);
    if (c.length == 0) return std::nullopt;
    AppendUtf8(out, c.code);
    in.remove_prefix(c.length);
  }
  return out;
}

std::optional<std::string> Utf8ToCp932(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  while (!in.empty()) {
    const Utf8Char c = DecodeUtf8Char(in);
    if (c.length == 0) return std::nullopt;
    auto bytes = EncodeCp932(c.code);
    if (!bytes) return std::nullopt;
    out += *bytes;
    in.remove_prefix(c.length);
  }
  return out;
}

}  // namespace zepra

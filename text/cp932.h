#pragma once
// Code page 932 <-> Unicode by tables made from iconv's CP932 at build time:
// the same results as iconv, without loading its module.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zepra {

// One character at the front of CP932 bytes: its code point and length in
// bytes; length 0 when the bytes are no CP932 character (or are cut short).
struct Cp932Char {
  char32_t code = 0;
  std::size_t length = 0;
};
Cp932Char DecodeCp932(std::string_view bytes);

// The CP932 bytes of a code point (one or two), or nullopt when code page
// 932 has no exact counterpart.
std::optional<std::string> EncodeCp932(char32_t code);

// One UTF-8 character at the front of the bytes; length 0 when invalid.
struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0;
};
Utf8Char DecodeUtf8Char(std::string_view bytes);
void AppendUtf8(std::string& out, char32_t code);

// Whole strings; nullopt when any byte is invalid or any character has no
// exact counterpart.
std::optional<std::string> Cp932ToUtf8(std::string_view cp932);
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

}  // namespace zepra

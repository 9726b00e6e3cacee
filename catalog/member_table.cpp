#include "catalog/member_table.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "screen/sjis.h"

namespace zepra {

MemberTable memberTable;

void ToggleTag(int row, MemberTable& table) {
  if (row < 0 || row >= table.count) return;
  MemberEntry& e = table.entries[static_cast<std::size_t>(row)];
  if (e.tagged != '0') {
    e.tagged = '0';
    --table.taggedCount;
  } else {
    e.tagged = '1';
    ++table.taggedCount;
  }
}

void TagAllOrNone(MemberTable& table) {
  const char mark = table.taggedCount != 0 ? '0' : '1';
  for (int i = 0; i < table.count; ++i) table.entries[static_cast<std::size_t>(i)].tagged = mark;
  table.taggedCount = mark == '1' ? table.count : 0;
}

void InvertTags(MemberTable& table) {
  table.taggedCount = 0;
  for (int i = 0; i < table.count; ++i) {
    MemberEntry& e = table.entries[static_cast<std::size_t>(i)];
    if (e.tagged == '0') {
      e.tagged = '1';
      ++table.taggedCount;
    } else {
      e.tagged = '0';
    }
  }
}

void ClearAllTags(MemberTable& table) {
  for (MemberEntry& e : table.entries) e.tagged = '0';
}

void FormatDosDate(std::uint16_t word, char (&out)[11]) {
  // No range test: a month field of 13 prints 13.
  std::snprintf(out, sizeof out, "%04u-%02u-%02u", (word >> 9) + 1980u, (word >> 5) & 0x0Fu,
                word & 0x1Fu);
}

void FormatDosTime(std::uint16_t word, char (&out)[9]) {
  std::snprintf(out, sizeof out, "%02u:%02u:%02u", (word >> 11) & 0x1Fu, (word >> 5) & 0x3Fu,
                (word & 0x1Fu) * 2u);
}

void FormatSize(std::uint32_t value, char (&out)[12]) {
  std::snprintf(out, sizeof out, "%ld", static_cast<long>(static_cast<std::int32_t>(value)));
}

void FormatCrc(const std::uint8_t* bytesMsbFirst, int byteCount, char* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < byteCount; ++i) {
    out[2 * i] = kHex[bytesMsbFirst[i] >> 4];
    out[2 * i + 1] = kHex[bytesMsbFirst[i] & 0x0F];
  }
}

void SetMemberName(MemberEntry& entry, std::string_view storedName, char separator) {
  std::size_t cut = LastSjisChar(storedName, separator);
  std::string name(cut == std::string_view::npos ? storedName : storedName.substr(cut + 1));
  StrUpperSjis(name);
  // A stored name may hold a NUL of its own; the row's text ends there.
  std::size_t n = std::min<std::size_t>(std::strlen(name.c_str()), 12);
  std::memcpy(entry.name, name.data(), n);
  std::memset(entry.name + n, 0, sizeof entry.name - n);
}

}  // namespace zepra

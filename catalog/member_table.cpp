/*
 * Sets and clears the tag marks of the member table's rows, and turns stored dates, times, sizes,
 * CRCs and names into the fixed-size texts a row holds. DOS words are unpacked and passed to the
 * plain date and time formatters, which lay out zero-padded digits. Stored names lose their
 * directory first and then go through the shared cut and upper-casing.
 */
#include "catalog/member_table.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "text/sjis.h"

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
  // One tagged row is enough to make this a clear: with 2 of 5 tagged the first call leaves 0, the
  // next tags 5. The choice rests on taggedCount being right.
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
  // Goes past count to the table's last entry, rows left by earlier reads included.
  for (MemberEntry& e : table.entries) e.tagged = '0';
}

namespace {

// Writes exactly digits characters, from the right, and no NUL; higher digits of a larger value
// are dropped.
void PutDecimal(char* out, unsigned value, int digits) {
  for (int i = digits - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

void FormatDate(int year, int month, int day, char (&out)[11]) {
  PutDecimal(out, static_cast<unsigned>(year), 4);
  out[4] = '-';
  PutDecimal(out + 5, static_cast<unsigned>(month), 2);
  out[7] = '-';
  PutDecimal(out + 8, static_cast<unsigned>(day), 2);
  out[10] = '\0';
}

void FormatTime(int hour, int minute, int second, char (&out)[9]) {
  PutDecimal(out, static_cast<unsigned>(hour), 2);
  out[2] = ':';
  PutDecimal(out + 3, static_cast<unsigned>(minute), 2);
  out[5] = ':';
  PutDecimal(out + 6, static_cast<unsigned>(second), 2);
  out[8] = '\0';
}

void FormatDosDate(std::uint16_t word, char (&out)[11]) {
  // No range test: a month field of 13 prints 13. Every field fits its
  // digits (years 1980-2107, months to 15, days to 31).
  FormatDate((word >> 9) + 1980, (word >> 5) & 0x0F, word & 0x1F, out);
}

void FormatDosTime(std::uint16_t word, char (&out)[9]) {
  // Seconds are stored in units of two: 48AFh unpacks to 9, 5 and 15 and prints 09:05:30.
  FormatTime((word >> 11) & 0x1F, (word >> 5) & 0x3F, (word & 0x1F) * 2, out);
}

// The largest 64-bit value has 20 digits, which with the NUL fills out exactly; to_chars adds no
// NUL itself.
void FormatSize(std::uint64_t value, char (&out)[21]) {
  auto end = std::to_chars(out, out + sizeof out - 1, value).ptr;
  *end = '\0';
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
  SetRowName(entry, cut == std::string_view::npos ? storedName : storedName.substr(cut + 1));
}

void SetRowName(MemberEntry& entry, std::string_view text) {
  // A stored name may hold a NUL of its own; the row's text ends there.
  text = text.substr(0, text.find('\0'));
  // At most 12 bytes, upper-cased outside double-byte characters; a lead
  // byte whose trail would be cut off goes too, so the list never shows
  // half a character.
  char name[sizeof entry.name] = {};
  std::size_t n = 0;
  while (n < text.size()) {
    const auto c = static_cast<unsigned char>(text[n]);
    const bool pair = IsSjisLead(c) && n + 1 < text.size();
    // A pair at n = 11 would need 13 bytes, so that name stops at 11.
    if (n + (pair ? 2 : 1) > 12) break;
    if (pair) {
      name[n] = text[n];
      name[n + 1] = text[n + 1];
      n += 2;
    } else {
      name[n] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : text[n];
      ++n;
    }
  }
  // The zero-filled buffer is copied whole, so nothing of a longer earlier name remains behind the
  // NUL.
  std::memcpy(entry.name, name, sizeof name);
}

}  // namespace zepra

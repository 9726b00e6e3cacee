// The member table: one display-ready row per archive member, the tag
// operations the main loop applies to it, and the text forms the readers
// share for dates, times, sizes and CRCs.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zepra {

// Four digits fit the count fields of the list's header.
inline constexpr int kMaxMembers = 9999;

// Texts are code page 932. The name, size, date and time fields are
// NUL-terminated; methodHead, methodTail and crc are fixed width with no
// terminator.
struct MemberEntry {
  // At most 12 bytes of the upper-cased name without its directory; the last
  // byte is never used.
  char name[14];
  // Decimal text of the size, unsigned and up to 64 bits (ZIP64), so a large
  // size neither wraps nor runs into the next field; the list shows it
  // right-aligned in its 8 columns, growing left as far as room allows.
  char originalSize[21];
  char packedSize[21];
  char date[11];        // 1994-03-07
  char time[9];         // 09:05:30
  char methodHead[4];   // "Stor" (ARC, ZIP) or the attribute letters "a--w" (LZH)
  char methodTail[5];   // "ed   " (ARC, ZIP) or the method id "-lh5-" (LZH)
  char crc[8];          // 4 hex digits for LZH and ARC (last 4 unused), 8 for ZIP
  char tagged;          // '0' or '1'
  // Offset of the member's header when its stored name carries a directory
  // (LZH, ZIP); -1 otherwise and always for ARC.
  std::int64_t headerOffset;
  // Offset of the member's header whether or not it has a directory (LZH,
  // ZIP), for the full stored name; -1 for ARC.
  std::int64_t headerStart;
};

struct MemberTable {
  // Rows 0 to count-1 are valid; later rows keep what an earlier read left.
  std::array<MemberEntry, kMaxMembers> entries{};
  std::int16_t count = 0;
  std::int16_t taggedCount = 0;
  // Members the archive holds after row kMaxMembers - 1: counted, not listed.
  // While it is not 0 no command may name every member by pattern.
  std::int64_t leftOut = 0;
  // Length of the archive file; 0 when it could not be opened.
  std::int64_t archiveSize = 0;
};

// The table of the archive level being shown.
extern MemberTable memberTable;

// Tag operations; each keeps taggedCount equal to the '1' flags among the
// valid rows.
void ToggleTag(int row, MemberTable& table = memberTable);
void TagAllOrNone(MemberTable& table = memberTable);
void InvertTags(MemberTable& table = memberTable);
// Every row gets '0'; taggedCount is left for the caller to reset after the
// re-read.
void ClearAllTags(MemberTable& table = memberTable);

// Shared text forms. Each writes its NUL-terminated text (FormatCrc: fixed
// width, no NUL) into out.
void FormatDosDate(std::uint16_t word, char (&out)[11]);  // YYYY-MM-DD
void FormatDosTime(std::uint16_t word, char (&out)[9]);   // HH:MM:SS
void FormatSize(std::uint64_t value, char (&out)[21]);    // unsigned decimal
// Decimal fields with leading zeros: year 4 digits, the others 2.
void FormatDate(int year, int month, int day, char (&out)[11]);
void FormatTime(int hour, int minute, int second, char (&out)[9]);
// Two upper-case hex digits per byte, in the order given (most significant
// first).
void FormatCrc(const std::uint8_t* bytesMsbFirst, int byteCount, char* out);
// The member name the list shows: the part after the last separator that is
// not a trail byte, upper-cased (single-byte letters only), at most 12 bytes.
void SetMemberName(MemberEntry& entry, std::string_view storedName, char separator);
// The same for a name that carries no directory (ARC): upper-cased, at most
// 12 bytes, a double-byte character that would be split at the end dropped.
void SetRowName(MemberEntry& entry, std::string_view name);

}  // namespace zepra

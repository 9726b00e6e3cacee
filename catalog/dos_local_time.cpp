/*
 * Converts unsigned 32-bit Unix seconds to a local date and time from a TZ string and a fixed
 * April-to-October daylight rule. ParseDosTz turns the string into an offset and a daylight flag;
 * DosLocalTime subtracts the offset, adds an hour when the rule applies, and splits the result
 * into days and seconds of the day. The rule and the final split share the same day-number
 * conversions, and no state is kept between calls.
 */
#include "catalog/dos_local_time.h"

#include <cctype>
#include <cstdlib>

namespace zepra {

namespace {

bool IsAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1 or 2 digits; false when there is none.
bool ReadNumber(const char*& p, int& value) {
  if (!IsDigit(*p)) return false;
  value = *p++ - '0';
  // A third digit is left unread, so "EST123" is turned down in ParseDosTz at the '3'.
  if (IsDigit(*p)) value = value * 10 + (*p++ - '0');
  return true;
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years run from March here, which puts the leap day last: 1970-03-01 has yoe 370 and doy 0 and
  // comes out as day 59.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// 0 = Sunday.
int Weekday(std::int64_t days) { return static_cast<int>(((days % 7) + 11) % 7); }

// The run-time's daylight-saving rule: from the first Sunday in April at
// 02:00 standard time to the last Sunday in October at 01:00 standard time.
bool InDaylightTime(std::int64_t localStandardSeconds) {
  std::int64_t days = localStandardSeconds >= 0 ? localStandardSeconds / 86400
                                                : (localStandardSeconds - 86399) / 86400;
  int year = 0, month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  std::int64_t april1 = DaysFromCivil(year, 4, 1);
  // The outer % 7 keeps April 1 when it is itself a Sunday; in 2005 it is a Friday (5), so the
  // start is April 3.
  std::int64_t start = april1 + (7 - Weekday(april1)) % 7;
  std::int64_t oct31 = DaysFromCivil(year, 10, 31);
  std::int64_t end = oct31 - Weekday(oct31);
  std::int64_t startSec = start * 86400 + 2 * 3600;
  // 01:00 standard time is 02:00 on a clock showing daylight time.
  std::int64_t endSec = end * 86400 + 1 * 3600;
  return localStandardSeconds >= startSec && localStandardSeconds < endSec;
}

}  // namespace

// Fields are set only once the whole string is accepted, so each early return yields the default
// zone. "EST5EDT" gives 18000 with daylight on, "JST-9" gives -32400.
DosTimeZone ParseDosTz(const char* tz) {
  DosTimeZone zone;
  if (tz == nullptr) return zone;
  // Three letters of zone name, a signed offset in hours with optional
  // minutes and seconds, then optionally three letters of daylight name.
  const char* p = tz;
  for (int i = 0; i < 3; ++i, ++p)
    if (!IsAlpha(*p)) return zone;
  int sign = 1;
  if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
  int hours = 0, minutes = 0, seconds = 0;
  if (!ReadNumber(p, hours)) return zone;
  if (*p == ':') {
    ++p;
    if (!ReadNumber(p, minutes)) return zone;
    if (*p == ':') {
      ++p;
      if (!ReadNumber(p, seconds)) return zone;
    }
  }
  if (hours > 24 || minutes > 59 || seconds > 59) return zone;
  bool daylight = false;
  if (*p != '\0') {
    for (int i = 0; i < 3; ++i, ++p)
      if (!IsAlpha(*p)) return zone;
    if (*p != '\0') return zone;
    daylight = true;
  }
  zone.offsetSeconds = sign * (hours * 3600 + minutes * 60 + seconds);
  zone.daylight = daylight;
  return zone;
}

DosTimeZone CurrentDosTimeZone() { return ParseDosTz(std::getenv("TZ")); }

DosTm DosLocalTime(std::uint32_t seconds, const DosTimeZone& zone) {
  std::int64_t local = static_cast<std::int64_t>(seconds) - zone.offsetSeconds;
  if (zone.daylight && InDaylightTime(local)) local += 3600;
  // Rounds down for times before 1970: second 0 at offset 28800 is local -28800, day -1 with rest
  // 57600, so 1969-12-31 16:00:00.
  std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  std::int64_t rest = local - days * 86400;
  DosTm tm{};
  CivilFromDays(days, tm.year, tm.month, tm.day);
  tm.hour = static_cast<int>(rest / 3600);
  tm.minute = static_cast<int>(rest / 60 % 60);
  tm.second = static_cast<int>(rest % 60);
  return tm;
}

}  // namespace zepra

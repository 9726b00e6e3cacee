// Local time as the DOS C run-time computes it: TZ in its standard form
// ("JST-9", "EST5EDT", "PST8PDT"), otherwise Japan Standard Time. Not the
// host's zone rules.
#pragma once

#include <cstdint>

namespace zepra {

struct DosTm {
  int year;    // e.g. 2005
  int month;   // 1-12
  int day;     // 1-31
  int hour;
  int minute;
  int second;
};

struct DosTimeZone {
  std::int32_t offsetSeconds = -9 * 3600;  // UTC minus local, as TZ writes it
  bool daylight = false;                   // a daylight-saving name was given
};

// The zone a TZ value selects; null, empty or malformed gives UTC+9.
DosTimeZone ParseDosTz(const char* tz);
// The zone of the TZ environment variable.
DosTimeZone CurrentDosTimeZone();

// seconds since 1970-01-01 00:00 UTC, taken as unsigned so that stamps
// beyond 2038 still convert.
DosTm DosLocalTime(std::uint32_t seconds, const DosTimeZone& zone);

}  // namespace zepra

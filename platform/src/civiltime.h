// Internal: calendar arithmetic for SYSTEMTIME, FILETIME and the machine's
// millisecond clock (proleptic Gregorian calendar, as Windows uses).
#pragma once

#include <cstdint>

#include "zplat/wintypes.h"

namespace zplat::civil {

// Days from 1970-01-01 to the given date (negative before it).
constexpr int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Date {
  int64_t year;
  unsigned month;
  unsigned day;
};

constexpr Date civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Date{y + (m <= 2), m, d};
}

constexpr bool isLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr unsigned daysInMonth(unsigned y, unsigned m) {
  constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Milliseconds between 1601-01-01 (FILETIME's origin) and 1970-01-01.
constexpr int64_t kEpochDelta1601Ms = -daysFromCivil(1601, 1, 1) * 86400000LL;

// Whether the fields form a date and time SystemTimeToFileTime accepts
// (years 1601-30827; the day of the week is ignored).
bool valid(const SYSTEMTIME& st);

// Milliseconds since 1970-01-01 for a valid SYSTEMTIME.
int64_t toUnixMs(const SYSTEMTIME& st);

// The SYSTEMTIME of a count of milliseconds since 1970-01-01 (with the day of
// the week); false when it lies outside 1601-30827.
bool fromUnixMs(int64_t ms, SYSTEMTIME& st);

}  // namespace zplat::civil

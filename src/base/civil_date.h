// Days since 1970-01-01 as a date of the proleptic Gregorian calendar, for
// the time stamps of any file system.
#pragma once
#include <cstdint>

namespace glim2 {

struct CivilDate {
  std::int64_t year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
};

CivilDate CivilFromDays(std::int64_t days);
// The other way: days since 1970-01-01 of a date.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);

}  // namespace glim2

/*
 * Converts day counts to dates and back in integer arithmetic, without loops or tables. Both
 * directions start the year in March and share the shift 719468, which keeps them inverses.
 */
#include "base/civil_date.h"

namespace glim2 {

CivilDate CivilFromDays(std::int64_t days) {
  // Counted from 0000-03-01, so that a leap day ends its year; 400 years are
  // an era of 146097 days.
  const std::int64_t z = days + 719468;
  // Division truncates toward zero, so a negative z is lowered first: -1 gives era -1 and dayOfEra
  // 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March as 0: dayOfYear 306 gives 1532 / 153 = 10, January, and day 306 - 306
  // + 1 = 1.
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  CivilDate date;
  date.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  date.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace glim2

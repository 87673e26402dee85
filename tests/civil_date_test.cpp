// Days since 1970 as a calendar date; the expected dates are those of
// `date -u -d @SECONDS` for the day's first second.
#include <gtest/gtest.h>

#include "base/civil_date.h"

namespace glim2 {
namespace {

TEST(CivilFromDays, DaysBecomeTheGregorianDate) {
  struct Case {
    std::int64_t days;
    std::int64_t year;
    int month, day;
  };
  const Case cases[] = {
      {0, 1970, 1, 1},       {-1, 1969, 12, 31},     {11016, 2000, 2, 29},  // a leap day of a century year
      {11017, 2000, 3, 1},   {47540, 2100, 2, 28},   {47541, 2100, 3, 1},   // 2100 has no leap day
      {-134774, 1601, 1, 1},  // where FILETIME starts
  };
  for (const Case& c : cases) {
    const CivilDate date = CivilFromDays(c.days);
    EXPECT_EQ(date.year, c.year) << c.days;
    EXPECT_EQ(date.month, c.month) << c.days;
    EXPECT_EQ(date.day, c.day) << c.days;
  }
}

}  // namespace
}  // namespace glim2

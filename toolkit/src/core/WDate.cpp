/*
 * Calendar arithmetic on year, month and day, with Julian day numbers as the common scale for
 * adding days, differences and weekdays. Every date built from numbers passes through `setDate`,
 * which decides its state. Results outside the years 1 to 9999 are returned as `WDate(0, 0, 0)`,
 * which `setDate` marks invalid, and the arithmetic hands an invalid date back unchanged.
 */
#include <Wt/WDate.h>

#include "core/DateTimeFormat.h"

#include <ctime>
#include <tuple>

namespace Wt {

namespace {

constexpr int minYear = 1;
constexpr int maxYear = 9999;

// Julian day number of a proleptic Gregorian date (valid for all years handled here).
long long julianDay(long long year, long long month, long long day)
{
  // `a` is 1 for January and February, which are counted as months 10 and 11 of the previous year.
  // Years then start in March and a leap day comes last. `(153 * m + 2) / 5` is the number of days
  // before month `m`: 0, 31, 61 and so on. 2000-01-01 gives 2451545.
  const long long a = (14 - month) / 12;
  const long long y = year + 4800 - a;
  const long long m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// `tm` counts years from 1900 and months from 0.
WDate dateOf(const std::tm& tm) { return WDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday); }

} // namespace

WDate::WDate(int year, int month, int day) { setDate(year, month, day); }

void WDate::setDate(int year, int month, int day)
{
  year_ = year;
  month_ = month;
  day_ = day;
  // The month needs no test of its own: `daysInMonth` gives 0 for a month outside 1 to 12, and no
  // day passes then. The fields keep the given values even when the date is invalid.
  const bool valid = year >= minYear && year <= maxYear && day >= 1 &&
                     day <= daysInMonth(year, month);
  state_ = valid ? State::Valid : State::Invalid;
}

// Gives 1 for Monday to 7 for Sunday, and 0 for an invalid date. 2451545 % 7 is 5, so 2000-01-01
// is day 6, a Saturday.
int WDate::dayOfWeek() const
{
  // Julian day 0 was a Monday.
  return isValid() ? toJulianDay() % 7 + 1 : 0;
}

WDate WDate::addDays(int days) const
{
  if (!isValid())
    return *this;
  // Summed in `long long` and checked against the range before narrowing, so a huge `days` cannot
  // overflow.
  const long long result = static_cast<long long>(toJulianDay()) + days;
  if (result < julianDay(minYear, 1, 1) || result > julianDay(maxYear, 12, 31))
    return WDate(0, 0, 0);
  return fromJulianDay(static_cast<int>(result));
}

WDate WDate::addMonths(int months) const
{
  if (!isValid())
    return *this;
  // Months counted from year 0, so January of year 1 is 12. For 2024-01-31 plus one month the
  // total is 24289, which splits into 2024 and month 2; the day is then cut to 29.
  const long long total = static_cast<long long>(year_) * 12 + (month_ - 1) + months;
  if (total < minYear * 12LL || total > maxYear * 12LL + 11)
    return WDate(0, 0, 0);
  const int year = static_cast<int>(total / 12);
  const int month = static_cast<int>(total % 12) + 1;
  const int lastDay = daysInMonth(year, month);
  return WDate(year, month, day_ < lastDay ? day_ : lastDay);
}

WDate WDate::addYears(int years) const { return addMonths(years * 12); }

int WDate::daysTo(const WDate& other) const
{
  if (!isValid() || !other.isValid())
    return 0;
  // Negative when `other` is the earlier date. The 0 returned for invalid dates looks the same as
  // that for equal ones.
  return other.toJulianDay() - toJulianDay();
}

int WDate::toJulianDay() const
{
  return isValid() ? static_cast<int>(julianDay(year_, month_, day_)) : 0;
}

WDate WDate::fromJulianDay(int jd)
{
  // Inverse of `julianDay`: splits off centuries (146097 days in four), then years (1461 days in
  // four), then months (153 days in five), again with years starting in March. For 2451545, `b` is
  // 67, `d` 99, `e` 306 and `m` 10, which gives 2000-01-01.
  const long long a = static_cast<long long>(jd) + 32044;
  const long long b = (4 * a + 3) / 146097;
  const long long c = a - 146097 * b / 4;
  const long long d = (4 * c + 3) / 1461;
  const long long e = c - 1461 * d / 4;
  const long long m = (5 * e + 2) / 153;
  const long long day = e - (153 * m + 2) / 5 + 1;
  const long long month = m + 3 - 12 * (m / 10);
  const long long year = 100 * b + d - 4800 + m / 10;
  // Division truncates towards zero, so the steps above do not hold for a negative `a`.
  if (a < 0 || year < minYear || year > maxYear)
    return WDate(0, 0, 0);
  return WDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
}

// The date in UTC, whereas `currentServerDate` uses the time zone of the process; the two can
// differ by a day.
WDate WDate::currentDate()
{
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  return dateOf(tm);
}

WDate WDate::currentServerDate()
{
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return dateOf(tm);
}

bool WDate::isLeapYear(int year)
{
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int WDate::daysInMonth(int year, int month)
{
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12)
    return 0;
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

WString WDate::shortDayName(int weekday, bool localized)
{
  return WString(detail::DateTimeFormat::dayName(weekday, true, localized));
}

WString WDate::longDayName(int weekday, bool localized)
{
  return WString(detail::DateTimeFormat::dayName(weekday, false, localized));
}

WString WDate::shortMonthName(int month, bool localized)
{
  return WString(detail::DateTimeFormat::monthName(month, true, localized));
}

WString WDate::longMonthName(int month, bool localized)
{
  return WString(detail::DateTimeFormat::monthName(month, false, localized));
}

WString WDate::toString(const WString& format, bool localized) const
{
  if (!isValid())
    return WString();
  return WString(detail::DateTimeFormat::format(this, nullptr, format.toUTF8(), localized));
}

WString WDate::toString() const { return toString("ddd MMM d yyyy"); }

bool WDate::operator==(const WDate& other) const noexcept
{
  return std::tie(state_, year_, month_, day_) ==
         std::tie(other.state_, other.year_, other.month_, other.day_);
}

bool WDate::operator<(const WDate& other) const noexcept
{
  // The state is compared first, so dates of one state sort together. Invalid dates with different
  // fields are not equal.
  return std::tie(state_, year_, month_, day_) <
         std::tie(other.state_, other.year_, other.month_, other.day_);
}

} // namespace Wt

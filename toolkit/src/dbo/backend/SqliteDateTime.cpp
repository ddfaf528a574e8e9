/*
 * Converts time points to and from Julian days, Unix seconds and ISO 8601 text. Julian days and
 * text go through whole microseconds, while Unix seconds drop the fraction. All forms count in UTC
 * from 1970-01-01, with earlier times as negative counts.
 */
#include "dbo/backend/SqliteDateTime.h"

#include <Wt/Dbo/Exception.h>

#include <cmath>
#include <cstdio>

namespace Wt {
namespace Dbo {
namespace backend {

namespace {

using namespace std::chrono;

// The Julian day number of 1970-01-01 00:00 UTC.
constexpr double unixEpochJulianDay = 2440587.5;
constexpr double microsecondsPerDay = 86400.0 * 1e6;

} // namespace

double toJulianDays(const TimePoint& t)
{
  auto us = duration_cast<microseconds>(t.time_since_epoch()).count();
  // Noon on 1970-01-01 is 43,200,000,000 microseconds, half a day, which gives 2440588.0. Doubles
  // of this size lie about 40 microseconds apart, so finer detail is lost.
  return unixEpochJulianDay + static_cast<double>(us) / microsecondsPerDay;
}

TimePoint fromJulianDays(double days)
{
  auto us = static_cast<long long>(std::llround((days - unixEpochJulianDay) * microsecondsPerDay));
  return TimePoint(duration_cast<system_clock::duration>(microseconds(us)));
}

long long toUnixSeconds(const TimePoint& t)
{
  // floor rounds down before 1970 as well: half a second before the epoch gives -1, where
  // duration_cast would give 0.
  return floor<seconds>(t).time_since_epoch().count();
}

TimePoint fromUnixSeconds(long long s)
{
  return TimePoint(seconds(s));
}

std::string toIso8601(const TimePoint& t, SqlDateTimeType type, int fractionDigits)
{
  // Flooring keeps the time of day non-negative before 1970: 1969-12-31 23:00 is day -1 plus
  // 82,800,000,000 microseconds, so the hour is 23.
  auto day = floor<days>(t);
  year_month_day ymd{day};
  long long us = duration_cast<microseconds>(t - day).count();
  long long unit = 1;
  // With 3 digits the unit becomes 1000, so 123456 microseconds are written as 123.
  for (int i = fractionDigits; i < 6; ++i)
    unit *= 10;
  int hour = static_cast<int>(us / 3600000000LL), minute = static_cast<int>(us / 60000000LL % 60),
      second = static_cast<int>(us / 1000000LL % 60),
      fraction = static_cast<int>(us % 1000000LL / unit);
  char buffer[48];
  switch (type) {
  case SqlDateTimeType::Date:
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    break;
  case SqlDateTimeType::Time:
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%0*d", hour, minute, second,
                  fractionDigits, fraction);
    break;
  case SqlDateTimeType::DateTime:
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d:%02d.%0*d",
                  static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), hour, minute, second, fractionDigits, fraction);
    break;
  }
  return buffer;
}

TimePoint fromIso8601(const std::string& text, SqlDateTimeType type)
{
  int y = 1970, mo = 1, d = 1, h = 0, mi = 0;
  double s = 0;
  int parsed = 0;
  char separator = ' ';
  switch (type) {
  case SqlDateTimeType::Date:
    parsed = std::sscanf(text.c_str(), "%d-%d-%d", &y, &mo, &d) == 3 ? 1 : 0;
    break;
  case SqlDateTimeType::Time:
    parsed = std::sscanf(text.c_str(), "%d:%d:%lf", &h, &mi, &s) >= 2 ? 1 : 0;
    break;
  case SqlDateTimeType::DateTime:
    // Three matched fields are enough, so a bare date means midnight; %c takes whichever single
    // character follows the date.
    parsed =
        std::sscanf(text.c_str(), "%d-%d-%d%c%d:%d:%lf", &y, &mo, &d, &separator, &h, &mi, &s) >= 3
            ? 1
            : 0;
    break;
  }
  year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  // ok() rejects days the calendar lacks, such as 2023-02-29; for a Time the default 1970-01-01
  // passes.
  if (!parsed || !ymd.ok())
    throw Exception("Dbo: \"" + text + "\" is not a valid date or time");
  // 01:02:03.5 gives 3,723,500,000 microseconds; the product is rounded because many decimal
  // fractions are inexact in binary.
  auto us = microseconds(std::llround(((h * 60.0 + mi) * 60.0 + s) * 1e6));
  auto since = type == SqlDateTimeType::Time
                   ? microseconds(0)
                   : duration_cast<microseconds>(sys_days(ymd).time_since_epoch());
  return TimePoint(duration_cast<system_clock::duration>(since + us));
}

} // namespace backend
} // namespace Dbo
} // namespace Wt

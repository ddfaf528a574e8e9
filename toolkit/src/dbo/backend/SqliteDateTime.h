#ifndef WT_DBO_BACKEND_SQLITE_DATE_TIME_H
#define WT_DBO_BACKEND_SQLITE_DATE_TIME_H

#include <Wt/Dbo/SqlDateTimeType.h>

#include <chrono>
#include <string>

namespace Wt {
namespace Dbo {
namespace backend {

// Conversions between time points and the three ways SQLite can hold a date or time.
// A `Time` value is the time of day, held as a time point that many microseconds after the
// epoch.
using TimePoint = std::chrono::system_clock::time_point;

double toJulianDays(const TimePoint& t);
TimePoint fromJulianDays(double days);

long long toUnixSeconds(const TimePoint& t);
TimePoint fromUnixSeconds(long long seconds);

/// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss.zzz" or "HH:mm:ss.zzz" as `type` says, with
/// `fractionDigits` (1 to 6) digits of the second: 3 for SQLite's milliseconds, 6 for
/// PostgreSQL's microseconds. Digits beyond them are cut off, not rounded.
std::string toIso8601(const TimePoint& t, SqlDateTimeType type, int fractionDigits = 3);

/// Parses what `toIso8601` writes (also with a 'T' separator and without fractions). Throws
/// `Exception` naming the text when it is not a date or time.
TimePoint fromIso8601(const std::string& text, SqlDateTimeType type);

} // namespace backend
} // namespace Dbo
} // namespace Wt

#endif

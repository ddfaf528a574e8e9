#ifndef WT_DBO_SQL_DATE_TIME_TYPE_H
#define WT_DBO_SQL_DATE_TIME_TYPE_H

namespace Wt {
namespace Dbo {

/// The kind of a date or time value bound to, or read from, a statement.
enum class SqlDateTimeType { Date = 0, DateTime = 1, Time = 2 };

/// How a backend without native date types (SQLite) stores a kind of date or time value.
enum class DateTimeStorage { ISO8601AsText = 0, JulianDaysAsReal = 1, UnixTimeAsInteger = 2 };

} // namespace Dbo
} // namespace Wt

#endif

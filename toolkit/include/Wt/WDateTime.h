#pragma once

#include <Wt/WDate.h>
#include <Wt/WString.h>
#include <Wt/WTime.h>

#include <chrono>
#include <cstdint>
#include <ctime>

namespace Wt {

/// A moment in time, in UTC, with millisecond precision; or null; or invalid (made from an
/// invalid date or time).
///
/// A plain value type; nothing throws. Arithmetic on a null or invalid value gives the same
/// kind of value back.
class WDateTime {
public:
  /// The null date-time.
  WDateTime() = default;
  /// The moment `time` (00:00 when not given) on `date`. A null date gives a null date-time;
  /// an invalid date, or a null or invalid time, an invalid one.
  explicit WDateTime(const WDate& date, const WTime& time = WTime(0, 0));
  /// `fromTimePoint(point)`.
  explicit WDateTime(const std::chrono::system_clock::time_point& point);

  bool isNull() const noexcept { return state_ == State::Null; }
  bool isValid() const noexcept { return state_ == State::Valid; }

  /// The calendar date and the time of day in UTC (null when not valid).
  WDate date() const;
  WTime time() const;

  void setDate(const WDate& date);
  void setTime(const WTime& time);

  /// Now, in UTC, to the millisecond.
  static WDateTime currentDateTime();

  WDateTime addMSecs(long long milliseconds) const;
  WDateTime addSecs(long long seconds) const;
  WDateTime addDays(int days) const;
  /// Calendar arithmetic on the date part (see `WDate::addMonths`); the time of day stays.
  WDateTime addMonths(int months) const;
  WDateTime addYears(int years) const;

  /// Whole seconds from this moment to `other` (negative when `other` is earlier, truncated
  /// towards zero, clamped to the range of `int`); 0 when either is not valid.
  int secsTo(const WDateTime& other) const;
  /// Whole days (24-hour periods) from this moment to `other`.
  int daysTo(const WDateTime& other) const;

  /// The span from this moment to `other` in words of the current locale: the largest unit
  /// (year, month of 30 days, week, day, hour, minute, second) of which the span holds at least
  /// one, with the whole number of those units: "1 second", "2 minutes", "3 hours", "4 weeks".
  /// Spans shorter than `minValue` read as `minValue`. The sign of the span is ignored. Empty
  /// when either moment is not valid.
  WString timeTo(const WDateTime& other,
                 std::chrono::seconds minValue = std::chrono::seconds(1)) const;

  /// The moment written by `format`, with the date tokens of `WDate::toString` and the time
  /// tokens of `WTime::toString`; e.g. "dddd, MMMM d, yyyy @ HH:mm" or
  /// "ddd, d MMM yyyy hh:mm:ss UTC" (`hh` is 00-23 as the format has no `AP`). Day and month
  /// names come from the current locale when `localized`, English otherwise. Empty when not
  /// valid.
  WString toString(const WString& format, bool localized = true) const;
  /// `toString("ddd MMM d HH:mm:ss yyyy")`.
  WString toString() const;

  /// Seconds since the Unix epoch (-1 when not valid), and back.
  std::time_t toTime_t() const;
  static WDateTime fromTime_t(std::time_t seconds);

  std::chrono::system_clock::time_point toTimePoint() const;
  static WDateTime fromTimePoint(const std::chrono::system_clock::time_point& point);

  /// Toolkit extension for storage: the moment as a Julian day number with fraction (midnight
  /// UTC of 1 January 1970 is 2440587.5, as SQLite's `julianday()`). A round trip through
  /// `fromJulianDay` gives back the same millisecond. 0 when not valid.
  double toJulianDay() const;
  static WDateTime fromJulianDay(double julianDay);

  /// Milliseconds since the Unix epoch (0 when not valid).
  std::int64_t toMSecsSinceEpoch() const noexcept { return isValid() ? msecs_ : 0; }
  static WDateTime fromMSecsSinceEpoch(std::int64_t milliseconds);

  bool operator==(const WDateTime& other) const noexcept;
  bool operator!=(const WDateTime& other) const noexcept { return !(*this == other); }
  /// Orders null values first, then invalid ones, then valid moments in time order.
  bool operator<(const WDateTime& other) const noexcept;
  bool operator>(const WDateTime& other) const noexcept { return other < *this; }
  bool operator<=(const WDateTime& other) const noexcept { return !(other < *this); }
  bool operator>=(const WDateTime& other) const noexcept { return !(*this < other); }

private:
  enum class State { Null, Invalid, Valid };
  State state_ = State::Null;
  std::int64_t msecs_ = 0;  // since the Unix epoch, UTC
};

} // namespace Wt

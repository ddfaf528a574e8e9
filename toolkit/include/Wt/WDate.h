#pragma once

#include <Wt/WString.h>

namespace Wt {

/// A calendar date (proleptic Gregorian, years 1 to 9999), or null.
///
/// A date built from numbers that do not make a date (month 13, February 30, year 0) is not
/// null but invalid: `isValid()` is false, arithmetic gives invalid dates, `toString` gives an empty
/// string. A plain value type; nothing throws.
class WDate {
public:
  /// The null date.
  WDate() = default;
  WDate(int year, int month, int day);

  void setDate(int year, int month, int day);

  bool isNull() const noexcept { return state_ == State::Null; }
  bool isValid() const noexcept { return state_ == State::Valid; }

  /// The fields as given (0 for a null date).
  int year() const noexcept { return year_; }
  int month() const noexcept { return month_; }
  int day() const noexcept { return day_; }

  /// 1 (Monday) to 7 (Sunday); 0 when invalid.
  int dayOfWeek() const;

  /// Arithmetic; `addMonths` and `addYears` keep the day, or take the last day of the target
  /// month when it is shorter (31 January plus one month is 28 or 29 February).
  WDate addDays(int days) const;
  WDate addMonths(int months) const;
  WDate addYears(int years) const;

  /// Days from this date to `other` (negative when `other` is earlier); 0 when either is
  /// invalid.
  int daysTo(const WDate& other) const;

  /// The Julian day number (days since 1 January 4713 BC, Julian calendar): 2440588 is
  /// 1 January 1970. 0 when invalid.
  int toJulianDay() const;
  static WDate fromJulianDay(int julianDay);

  /// Today in UTC (the toolkit does not know the browser's time zone).
  static WDate currentDate();
  /// Today in the server's local time zone.
  static WDate currentServerDate();

  static bool isLeapYear(int year);
  /// Days in a month of a year (0 for a month outside 1-12).
  static int daysInMonth(int year, int month);

  /// Day names (weekday 1 = Monday .. 7 = Sunday) and month names (1-12), short ("Mon", "Jan")
  /// or long ("Monday", "January"): from the current locale's bundle when `localized`, English
  /// otherwise.
  static WString shortDayName(int weekday, bool localized = true);
  static WString longDayName(int weekday, bool localized = true);
  static WString shortMonthName(int month, bool localized = true);
  static WString longMonthName(int month, bool localized = true);

  /// The date written by `format`: `d` `dd` (day, 2 digits), `ddd` `dddd` (short and long day
  /// name), `M` `MM` `MMM` `MMMM` (month number and names), `yy` `yyyy` (year), text between
  /// single quotes literally (`''` is a quote), any other character as it is. Names come from
  /// the current locale when `localized`, English otherwise. Empty when invalid.
  WString toString(const WString& format, bool localized = true) const;
  /// `toString("ddd MMM d yyyy")`.
  WString toString() const;

  bool operator==(const WDate& other) const noexcept;
  bool operator!=(const WDate& other) const noexcept { return !(*this == other); }
  /// Orders null dates first, then invalid dates, then valid dates by day.
  bool operator<(const WDate& other) const noexcept;
  bool operator>(const WDate& other) const noexcept { return other < *this; }
  bool operator<=(const WDate& other) const noexcept { return !(other < *this); }
  bool operator>=(const WDate& other) const noexcept { return !(*this < other); }

private:
  enum class State { Null, Invalid, Valid };
  State state_ = State::Null;
  int year_ = 0;
  int month_ = 0;
  int day_ = 0;
};

} // namespace Wt

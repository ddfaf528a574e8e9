#pragma once

#include <Wt/WString.h>

namespace Wt {

/// A time of day with millisecond precision, or null.
///
/// Numbers outside a day (hour 24, minute 60, ...) give a time that is not null but invalid.
/// A plain value type; nothing throws.
class WTime {
public:
  /// The null time.
  WTime() = default;
  WTime(int hour, int minute, int second = 0, int millisecond = 0);

  bool setHMS(int hour, int minute, int second, int millisecond = 0);

  bool isNull() const noexcept { return state_ == State::Null; }
  bool isValid() const noexcept { return state_ == State::Valid; }

  int hour() const noexcept;
  int minute() const noexcept;
  int second() const noexcept;
  int msec() const noexcept;

  /// Milliseconds since midnight (0 when not valid).
  int msecsSinceMidnight() const noexcept { return isValid() ? msecs_ : 0; }

  /// The time moved forward (or back) around the clock, wrapping at midnight.
  WTime addSecs(int seconds) const;
  WTime addMSecs(int milliseconds) const;

  /// Seconds and milliseconds from this time to `other` on the same day (0 when either is not
  /// valid).
  int secsTo(const WTime& other) const;
  int msecsTo(const WTime& other) const;

  /// The current time of day in UTC, and in the server's local time zone.
  static WTime currentTime();
  static WTime currentServerTime();

  /// The time written by `format`: `h` `hh` (hour; 1-12 when the format holds `AP` or `ap`,
  /// 0-23 otherwise), `H` `HH` (hour 0-23), `m` `mm`, `s` `ss`, `z` (milliseconds without
  /// leading zeros) `zzz`, `AP` `ap` (AM/PM, am/pm), text between single quotes literally
  /// (`''` is a quote), any other character as it is. Empty when invalid.
  WString toString(const WString& format) const;
  /// `toString("HH:mm:ss")`.
  WString toString() const;

  bool operator==(const WTime& other) const noexcept;
  bool operator!=(const WTime& other) const noexcept { return !(*this == other); }
  bool operator<(const WTime& other) const noexcept;
  bool operator>(const WTime& other) const noexcept { return other < *this; }
  bool operator<=(const WTime& other) const noexcept { return !(other < *this); }
  bool operator>=(const WTime& other) const noexcept { return !(*this < other); }

private:
  enum class State { Null, Invalid, Valid };
  State state_ = State::Null;
  int msecs_ = 0;  // since midnight
};

} // namespace Wt

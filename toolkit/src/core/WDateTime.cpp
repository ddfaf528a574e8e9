/*
 * Keeps a moment as a state plus a signed count of milliseconds from 1 January 1970, 00:00. The
 * calendar day and the time of day are split off that count on demand, and the constructor joins
 * them back into it. Fixed-length steps and conversions from other clocks end in
 * fromMSecsSinceEpoch, which holds the range check, while steps by month or year go through WDate
 * and the constructor.
 */
#include <Wt/WDateTime.h>

#include "core/DateTimeFormat.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace Wt {

namespace {

constexpr std::int64_t msecsPerDay = 24LL * 3600 * 1000;
constexpr int unixEpochJulianDay = 2440588;  // 1 January 1970
constexpr double unixEpochJulianDate = 2440587.5;  // its midnight: Julian dates start at noon

// Rounds down where plain division rounds toward zero, so moments before 1970 land on the right
// day: -1 ms gives day -1, not day 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// One row of the table timeTo walks. The key is the singular end of a message key; timeTo adds an
// "s" for every count but 1.
struct TimeUnit {
  const char* key;
  long long seconds;
};

// Largest first: timeTo picks the first unit the span holds at least once.
constexpr TimeUnit timeUnits[] = {
    {"year", 365LL * 86400}, {"month", 30LL * 86400}, {"week", 7LL * 86400},
    {"day", 86400},          {"hour", 3600},          {"minute", 60},
    {"second", 1}};

} // namespace

WDateTime::WDateTime(const WDate& date, const WTime& time)
{
  // A null date wins over whatever the time holds: the result stays null, not invalid.
  if (date.isNull())
    return;
  if (!date.isValid() || !time.isValid()) {
    state_ = State::Invalid;
    return;
  }
  state_ = State::Valid;
  // Widened to 64 bits before the multiplication, as 25 days of milliseconds already overflow an
  // int. 2 January 1970, 01:00 gives 1 * 86400000 + 3600000 = 90000000.
  msecs_ = static_cast<std::int64_t>(date.toJulianDay() - unixEpochJulianDay) * msecsPerDay +
           time.msecsSinceMidnight();
}

WDateTime::WDateTime(const std::chrono::system_clock::time_point& point)
    : WDateTime(fromTimePoint(point))
{
}

WDate WDateTime::date() const
{
  if (!isValid())
    return WDate();
  return WDate::fromJulianDay(static_cast<int>(floorDiv(msecs_, msecsPerDay) + unixEpochJulianDay));
}

WTime WDateTime::time() const
{
  if (!isValid())
    return WTime();
  // The remainder lies between 0 and 86399999 even before 1970: -1 ms is -1 + 86400000 = 86399999,
  // or 23:59:59.999 on 31 December 1969.
  return WTime(0, 0).addMSecs(static_cast<int>(msecs_ - floorDiv(msecs_, msecsPerDay) * msecsPerDay));
}

// Keeps the time of day of a valid value; a null or invalid one starts at midnight.
void WDateTime::setDate(const WDate& date)
{
  *this = WDateTime(date, isValid() ? time() : WTime(0, 0));
}

void WDateTime::setTime(const WTime& time)
{
  // A time without a date means nothing here, so a null value stays null.
  if (!isNull())
    *this = WDateTime(isValid() ? date() : WDate(0, 0, 0), time);
}

WDateTime WDateTime::currentDateTime()
{
  return fromTimePoint(std::chrono::system_clock::now());
}

WDateTime WDateTime::addMSecs(long long milliseconds) const
{
  // The sum is range-checked again, so a step past the supported years gives an invalid value.
  return isValid() ? fromMSecsSinceEpoch(msecs_ + milliseconds) : *this;
}

WDateTime WDateTime::addSecs(long long seconds) const { return addMSecs(seconds * 1000); }

WDateTime WDateTime::addDays(int days) const { return addMSecs(days * msecsPerDay); }

WDateTime WDateTime::addMonths(int months) const
{
  return isValid() ? WDateTime(date().addMonths(months), time()) : *this;
}

WDateTime WDateTime::addYears(int years) const
{
  return isValid() ? WDateTime(date().addYears(years), time()) : *this;
}

int WDateTime::secsTo(const WDateTime& other) const
{
  if (!isValid() || !other.isValid())
    return 0;
  // Partial seconds are dropped toward zero: 1999 ms gives 1 and -1999 ms gives -1. The result is
  // then clamped, because an int holds only about 68 years of seconds.
  const std::int64_t seconds = (other.msecs_ - msecs_) / 1000;
  constexpr std::int64_t lowest = std::numeric_limits<int>::min();
  constexpr std::int64_t highest = std::numeric_limits<int>::max();
  return static_cast<int>(seconds < lowest ? lowest : seconds > highest ? highest : seconds);
}

int WDateTime::daysTo(const WDateTime& other) const
{
  if (!isValid() || !other.isValid())
    return 0;
  // Counts full spans of 24 hours, not changes of date: from 23:00 to 01:00 the next day is 0.
  return static_cast<int>((other.msecs_ - msecs_) / msecsPerDay);
}

WString WDateTime::timeTo(const WDateTime& other, std::chrono::seconds minValue) const
{
  if (!isValid() || !other.isValid())
    return WString();
  // The sign is dropped, so past and future spans read the same. 5400 seconds pick "hour" with
  // count 1; 7200 pick "hours" with count 2.
  long long seconds = std::llabs(other.msecs_ - msecs_) / 1000;
  if (seconds < minValue.count())
    seconds = minValue.count();
  // The test for the one-second unit catches a span of 0, which becomes "seconds" with count 0.
  for (const TimeUnit& unit : timeUnits)
    if (seconds >= unit.seconds || unit.seconds == 1) {
      const long long count = seconds / unit.seconds;
      const std::string key = std::string("Wt.WDateTime.") + unit.key + (count == 1 ? "" : "s");
      return WString::tr(key).arg(count);
    }
  return WString();
}

WString WDateTime::toString(const WString& format, bool localized) const
{
  if (!isValid())
    return WString();
  const WDate day = date();
  const WTime clock = time();
  return WString(detail::DateTimeFormat::format(&day, &clock, format.toUTF8(), localized));
}

WString WDateTime::toString() const { return toString("ddd MMM d HH:mm:ss yyyy"); }

std::time_t WDateTime::toTime_t() const
{
  // The last second of 1969 also gives -1, so only isValid tells it from a null or invalid value.
  return isValid() ? static_cast<std::time_t>(floorDiv(msecs_, 1000)) : -1;
}

WDateTime WDateTime::fromTime_t(std::time_t seconds)
{
  return fromMSecsSinceEpoch(static_cast<std::int64_t>(seconds) * 1000);
}

std::chrono::system_clock::time_point WDateTime::toTimePoint() const
{
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::milliseconds(toMSecsSinceEpoch())));
}

WDateTime WDateTime::fromTimePoint(const std::chrono::system_clock::time_point& point)
{
  // Rounds down like floorDiv: half a millisecond before 1970 becomes -1, not 0.
  return fromMSecsSinceEpoch(
      std::chrono::floor<std::chrono::milliseconds>(point.time_since_epoch()).count());
}

double WDateTime::toJulianDay() const
{
  return isValid() ? unixEpochJulianDate + static_cast<double>(msecs_) / msecsPerDay : 0.0;
}

WDateTime WDateTime::fromJulianDay(double julianDay)
{
  const double msecs = (julianDay - unixEpochJulianDate) * msecsPerDay;
  // llround has no defined result for NaN or for values beyond its range. The latest valid moment
  // is near 2.5e14 ms, so the limit of 1e15 turns away no valid one.
  if (!std::isfinite(msecs) || std::fabs(msecs) > 1e15) {
    WDateTime invalid;
    invalid.state_ = State::Invalid;
    return invalid;
  }
  // A double of this size resolves about 0.04 ms, so rounding to nearest recovers the millisecond
  // that truncation could lose.
  return fromMSecsSinceEpoch(std::llround(msecs));
}

WDateTime WDateTime::fromMSecsSinceEpoch(std::int64_t milliseconds)
{
  // Moments outside the years WDate handles are not valid.
  static const std::int64_t earliest =
      (WDate(1, 1, 1).toJulianDay() - unixEpochJulianDay) * msecsPerDay;
  // The start of the day after the last one, less 1 ms, so that all of 31 December 9999 counts.
  static const std::int64_t latest =
      (WDate(9999, 12, 31).toJulianDay() + 1 - unixEpochJulianDay) * msecsPerDay - 1;
  WDateTime result;
  const bool valid = milliseconds >= earliest && milliseconds <= latest;
  result.state_ = valid ? State::Valid : State::Invalid;
  // Zeroed because the comparisons read msecs_ in every state; out-of-range inputs thus give equal
  // values.
  result.msecs_ = valid ? milliseconds : 0;
  return result;
}

bool WDateTime::operator==(const WDateTime& other) const noexcept
{
  return state_ == other.state_ && msecs_ == other.msecs_;
}

bool WDateTime::operator<(const WDateTime& other) const noexcept
{
  return state_ != other.state_ ? state_ < other.state_ : msecs_ < other.msecs_;
}

} // namespace Wt

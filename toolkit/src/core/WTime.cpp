/*
 * Holds a time of day as a state and the milliseconds since midnight, from which hours, minutes
 * and the rest are computed. Every value is set through setHMS, and sums wrap around midnight in
 * fromMSecs.
 */
#include <Wt/WTime.h>

#include "core/DateTimeFormat.h"

#include <chrono>

namespace Wt {

namespace {

constexpr long long msecsPerDay = 24LL * 3600 * 1000;

WTime fromMSecs(long long msecs)
{
  // The second modulo lifts negative remainders into the day: -1 becomes 86399999, or
  // 23:59:59.999.
  msecs = ((msecs % msecsPerDay) + msecsPerDay) % msecsPerDay;
  const int ms = static_cast<int>(msecs);
  return WTime(ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

// Returns milliseconds since 1970, shifted by the zone's offset when local; the callers rely on
// fromMSecs to cut them down to one day.
long long msecsOfDayNow(bool local)
{
  using namespace std::chrono;
  const auto now = system_clock::now();
  long long msecs = duration_cast<milliseconds>(now.time_since_epoch()).count();
  if (local) {
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    // tm_gmtoff is in seconds east of UTC and already includes daylight saving time.
    msecs += tm.tm_gmtoff * 1000LL;
  }
  return msecs;
}

} // namespace

WTime::WTime(int hour, int minute, int second, int millisecond)
{
  setHMS(hour, minute, second, millisecond);
}

bool WTime::setHMS(int hour, int minute, int second, int millisecond)
{
  const bool valid = hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 &&
                     second < 60 && millisecond >= 0 && millisecond < 1000;
  state_ = valid ? State::Valid : State::Invalid;
  // 01:02:03.004 gives 3723004. Rejected input stores 0, so the getters return 0 and failed times
  // compare equal.
  msecs_ = valid ? ((hour * 60 + minute) * 60 + second) * 1000 + millisecond : 0;
  return valid;
}

int WTime::hour() const noexcept { return msecs_ / 3600000; }
int WTime::minute() const noexcept { return msecs_ / 60000 % 60; }
int WTime::second() const noexcept { return msecs_ / 1000 % 60; }
int WTime::msec() const noexcept { return msecs_ % 1000; }

WTime WTime::addSecs(int seconds) const { return addMSecs(seconds * 1000); }

WTime WTime::addMSecs(int milliseconds) const
{
  if (!isValid())
    return *this;
  return fromMSecs(static_cast<long long>(msecs_) + milliseconds);
}

int WTime::secsTo(const WTime& other) const { return msecsTo(other) / 1000; }

int WTime::msecsTo(const WTime& other) const
{
  // Signed and without wrapping: from 23:00 to 01:00 is minus 22 hours.
  return isValid() && other.isValid() ? other.msecs_ - msecs_ : 0;
}

WTime WTime::currentTime() { return fromMSecs(msecsOfDayNow(false)); }

WTime WTime::currentServerTime() { return fromMSecs(msecsOfDayNow(true)); }

WString WTime::toString(const WString& format) const
{
  if (!isValid())
    return WString();
  // The null pointer stands for the date, which a time of day does not have.
  return WString(detail::DateTimeFormat::format(nullptr, this, format.toUTF8(), false));
}

WString WTime::toString() const { return toString("HH:mm:ss"); }

bool WTime::operator==(const WTime& other) const noexcept
{
  return state_ == other.state_ && msecs_ == other.msecs_;
}

bool WTime::operator<(const WTime& other) const noexcept
{
  return state_ != other.state_ ? state_ < other.state_ : msecs_ < other.msecs_;
}

} // namespace Wt

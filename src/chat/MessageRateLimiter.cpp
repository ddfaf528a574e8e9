/*
 * Limits the message rate by moving one time point, nextFree_, an interval ahead for each message
 * taken.
 */
#include "MessageRateLimiter.h"

#include <algorithm>

MessageRateLimiter::MessageRateLimiter(double perSecond, int burst)
    : interval_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(1.0 / perSecond))),
      tolerance_(interval_ * (burst - 1))
{
}

bool MessageRateLimiter::tryTake(Clock::time_point now)
{
  const Clock::time_point start = std::max(nextFree_, now);
  // At 2 per second and a burst of 3, `tolerance_` is 1 s: calls at one instant find leads of 0,
  // 0.5 and 1 s and pass, the fourth finds 1.5 s and fails.
  if (start - now > tolerance_)
    return false;
  nextFree_ = start + interval_;
  return true;
}

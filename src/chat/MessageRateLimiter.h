#pragma once

#include <chrono>

/// A token bucket: up to `burst` messages at once, then `perSecond` on average. It starts full.
///
/// Kept as the time at which the next message would find the bucket full again (the generic
/// cell rate algorithm), in whole clock ticks: no rounding piles up however often it is asked.
///
/// Not thread safe: one per chat session, used inside that session.
class MessageRateLimiter {
public:
  using Clock = std::chrono::steady_clock;

  /// `perSecond` and `burst` must be greater than 0 (`ChatLimits` checks them).
  MessageRateLimiter(double perSecond, int burst);

  /// Takes one message's token at time `now`; false, taking nothing, when the bucket is empty.
  bool tryTake(Clock::time_point now);

private:
  Clock::duration interval_;  // one token's worth of time
  Clock::duration tolerance_; // how far ahead of now the bucket may run: burst - 1 tokens
  Clock::time_point nextFree_ = Clock::time_point::min();
};

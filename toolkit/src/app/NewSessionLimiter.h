#pragma once

// The per-address limit on new sessions: a token bucket per client address that holds a
// minute's worth of starts and refills evenly, so a burst of page loads from one office is
// admitted while a loop of first pages from one address is slowed to the configured rate.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace Wt::detail {

/// Thread-safe.
class NewSessionLimiter {
public:
  using Clock = std::chrono::steady_clock;

  explicit NewSessionLimiter(std::size_t perMinute) : perMinute_(static_cast<double>(perMinute)) {}

  /// Counts one new session from `address` and returns nothing, or, when the address has used
  /// up its allowance, counts nothing and returns how long until its next session is allowed.
  std::optional<std::chrono::seconds> admit(const std::string& address,
                                            Clock::time_point now = Clock::now());

  /// Forgets the addresses whose allowance is full again, so that the table holds only the
  /// addresses of the last minute.
  void prune(Clock::time_point now = Clock::now());

private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };

  const double perMinute_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;

  double refilled(const Bucket& bucket, Clock::time_point now) const;
};

} // namespace Wt::detail

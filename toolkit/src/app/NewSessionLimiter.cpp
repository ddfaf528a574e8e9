/*
 * Charges each new session one token from its address's bucket, which is refilled by elapsed time
 * whenever it is read.
 */
#include "app/NewSessionLimiter.h"

#include <algorithm>
#include <cmath>

namespace Wt::detail {

double NewSessionLimiter::refilled(const Bucket& bucket, Clock::time_point now) const
{
  const double minutes =
      std::chrono::duration<double, std::ratio<60>>(now - bucket.updated).count();
  // A `now` before the last update adds nothing.
  return std::min(perMinute_, bucket.tokens + std::max(0.0, minutes) * perMinute_);
}

std::optional<std::chrono::seconds> NewSessionLimiter::admit(const std::string& address,
                                                             Clock::time_point now)
{
  std::lock_guard lock(mutex_);
  auto [i, added] = buckets_.try_emplace(address, Bucket{perMinute_, now});
  Bucket& bucket = i->second;
  bucket.tokens = refilled(bucket, now);
  bucket.updated = now;
  if (bucket.tokens >= 1.0) {
    bucket.tokens -= 1.0;
    return std::nullopt;
  }
  // At 30 a minute with 0.25 tokens left, 0.75 * 60 / 30 = 1.5, rounded up to 2 seconds.
  const double secondsToOne = (1.0 - bucket.tokens) * 60.0 / perMinute_;
  return std::chrono::seconds(
      std::max<long long>(1, static_cast<long long>(std::ceil(secondsToOne))));
}

void NewSessionLimiter::prune(Clock::time_point now)
{
  std::lock_guard lock(mutex_);
  // A full bucket equals the one admit() would create, so erasing it changes no decision.
  std::erase_if(buckets_,
                [&](const auto& item) { return refilled(item.second, now) >= perMinute_; });
}

} // namespace Wt::detail

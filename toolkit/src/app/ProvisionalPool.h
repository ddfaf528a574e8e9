#pragma once

// The order in which provisional sessions (first pages not yet confirmed by their page's
// runtime) were made, so that when there are too many the oldest go first. A flood of first
// pages (crawlers, link previews, a loop of curl) therefore only ever drops other unconfirmed
// sessions, never the session of a page that is open.

#include "app/SessionEntry.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace Wt::detail {

/// Thread-safe. Holds its entries weakly: it keeps nothing alive.
class ProvisionalPool {
public:
  /// Notes the new provisional `entry`. `provisional` counts the provisional sessions alive,
  /// this one included; returns the oldest that are still provisional and must end so that no
  /// more than `capacity` remain. The caller ends them.
  std::vector<std::shared_ptr<SessionEntry>> add(const std::shared_ptr<SessionEntry>& entry,
                                                 std::size_t provisional, std::size_t capacity);

  /// Forgets the entries made before `createdBeforeMs`: by then each is confirmed or ended.
  void prune(std::int64_t createdBeforeMs);

private:
  std::mutex mutex_;
  std::deque<std::weak_ptr<SessionEntry>> order_;
};

} // namespace Wt::detail

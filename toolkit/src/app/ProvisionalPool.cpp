/*
 * Keeps provisional sessions in a queue, oldest at the front, and hands back those to end when
 * there are too many; entries that expired or left the provisional state are dropped as they reach
 * the front.
 */
#include "app/ProvisionalPool.h"

namespace Wt::detail {

namespace {

bool stillProvisional(const std::shared_ptr<SessionEntry>& entry)
{
  return entry && entry->state.load(std::memory_order_acquire) == SessionState::Provisional;
}

} // namespace

std::vector<std::shared_ptr<SessionEntry>>
ProvisionalPool::add(const std::shared_ptr<SessionEntry>& entry, std::size_t provisional,
                     std::size_t capacity)
{
  std::vector<std::shared_ptr<SessionEntry>> evicted;
  std::lock_guard lock(mutex_);
  order_.push_back(entry);
  while (provisional > capacity && !order_.empty()) {
    auto oldest = order_.front().lock();
    // The new entry is never evicted, even with a `capacity` of 0.
    if (oldest == entry)
      break;
    order_.pop_front();
    // Only a live provisional entry lowers the count: with 12 against a capacity of 10, up to two
    // such entries are returned.
    if (stillProvisional(oldest)) {
      evicted.push_back(std::move(oldest));
      --provisional;
    }
  }
  // Confirmed and ended sessions at the front are of no more use.
  while (!order_.empty() && !stillProvisional(order_.front().lock()))
    order_.pop_front();
  return evicted;
}

void ProvisionalPool::prune(std::int64_t createdBeforeMs)
{
  std::lock_guard lock(mutex_);
  while (!order_.empty()) {
    auto oldest = order_.front().lock();
    if (oldest && oldest->createdMs >= createdBeforeMs)
      break;
    order_.pop_front();
  }
}

} // namespace Wt::detail

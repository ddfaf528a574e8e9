/*
 * Keeps the request count and the closed flag in one atomic word, so an entry and a close cannot
 * miss each other.
 */
#include "http/ResourceGate.h"

namespace Wt::detail {

bool ResourceGate::enter()
{
  if (state_.fetch_add(1, std::memory_order_acquire) & kClosed) {
    // Undoes the count just added, and so may wake closeAndWait().
    leave();
    return false;
  }
  return true;
}

void ResourceGate::leave()
{
  if (state_.fetch_sub(1, std::memory_order_acq_rel) - 1 == kClosed)
    state_.notify_all();
}

void ResourceGate::closeAndWait()
{
  std::uint64_t state = state_.fetch_or(kClosed, std::memory_order_acq_rel) | kClosed;
  while (state != kClosed) {
    state_.wait(state, std::memory_order_acquire);
    state = state_.load(std::memory_order_acquire);
  }
}

} // namespace Wt::detail

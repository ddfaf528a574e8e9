/*
 * Counts commits in one atomic; the release increment pairs with the acquire load of readers.
 */
#include "PostChanges.h"

#include <atomic>

namespace PostChanges {

namespace {

std::atomic<std::uint64_t> count{0};

} // namespace

std::uint64_t generation()
{
  return count.load(std::memory_order_acquire);
}

void committed()
{
  count.fetch_add(1, std::memory_order_release);
}

} // namespace PostChanges

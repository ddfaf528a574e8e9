/*
 * Keeps a list of objects to roll back after a failed event, and a current list for each thread. A
 * Scope installs a list and puts the former one back when it ends, so scopes on a thread must end
 * in reverse order.
 */
#include "core/FailedEventRecovery.h"

#include <algorithm>
#include <utility>

namespace Wt::detail {

namespace {

std::shared_ptr<FailedEventRecoveries>& currentRegistry() noexcept
{
  thread_local std::shared_ptr<FailedEventRecoveries> registry;
  return registry;
}

} // namespace

std::shared_ptr<FailedEventRecoveries> FailedEventRecoveries::current() noexcept
{
  return currentRegistry();
}

void FailedEventRecoveries::add(FailedEventRecovery* member)
{
  members_.push_back(member);
}

void FailedEventRecoveries::remove(FailedEventRecovery* member) noexcept
{
  std::erase(members_, member);
}

void FailedEventRecoveries::recoverAll() noexcept
{
  // A member's recovery may destroy objects that own other members.
  const std::vector<FailedEventRecovery*> members = members_;
  // Looks each member up again, by pointer alone, because an earlier recovery may have removed it.
  // Members added meanwhile are not called.
  for (FailedEventRecovery* member : members)
    if (std::find(members_.begin(), members_.end(), member) != members_.end())
      member->recoverFromFailedEvent();
}

FailedEventRecoveries::Scope::Scope(std::shared_ptr<FailedEventRecoveries> registry) noexcept
    : previous_(std::exchange(currentRegistry(), std::move(registry)))
{
}

FailedEventRecoveries::Scope::~Scope()
{
  currentRegistry() = std::move(previous_);
}

} // namespace Wt::detail

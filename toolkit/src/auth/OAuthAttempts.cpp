/*
 * Keeps two containers in step under one mutex: attempts by state value, and an index of start
 * times that yields the oldest first. The public methods take the lock, and the private erase
 * relies on it being held. Old attempts are cleared out when a new one is added.
 */
#include "auth/OAuthAttempts.h"

namespace Wt::Auth::detail {

void OAuthAttempts::add(const std::string& state, const std::string& sessionId)
{
  const std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  // Makes room before inserting: stopping below kMaxAttempts leaves space for the new entry, so
  // the limit is not exceeded.
  while (!byAge_.empty() &&
         (now - byAge_.begin()->first >= kLifetime || attempts_.size() >= kMaxAttempts))
    erase(attempts_.find(byAge_.begin()->second));
  if (const auto found = attempts_.find(state); found != attempts_.end())
    erase(found);
  attempts_.emplace(state, Attempt{sessionId, byAge_.emplace(now, state)});
}

std::string OAuthAttempts::take(const std::string& state)
{
  const std::lock_guard lock(mutex_);
  const auto found = attempts_.find(state);
  if (found == attempts_.end())
    return {};
  // An expired attempt can still be found, since only add() clears by age.
  const bool expired = Clock::now() - found->second.age->first >= kLifetime;
  std::string sessionId = expired ? std::string() : std::move(found->second.sessionId);
  erase(found);
  return sessionId;
}

void OAuthAttempts::forget(const std::string& state)
{
  const std::lock_guard lock(mutex_);
  if (const auto found = attempts_.find(state); found != attempts_.end())
    erase(found);
}

void OAuthAttempts::erase(std::map<std::string, Attempt>::iterator attempt)
{
  // The index entry goes first: its iterator is stored in the attempt, which the next line
  // destroys.
  byAge_.erase(attempt->second.age);
  attempts_.erase(attempt);
}

} // namespace Wt::Auth::detail

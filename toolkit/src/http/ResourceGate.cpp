#include "http/ResourceGate.h"

namespace Wt::detail {

bool ResourceGate::enter()
{
  std::lock_guard lock(mutex_);
  if (closed_)
    return false;
  ++inFlight_;
  return true;
}

void ResourceGate::leave()
{
  std::lock_guard lock(mutex_);
  if (--inFlight_ == 0)
    idle_.notify_all();
}

void ResourceGate::closeAndWait()
{
  std::unique_lock lock(mutex_);
  closed_ = true;
  idle_.wait(lock, [this] { return inFlight_ == 0; });
}

} // namespace Wt::detail

/*
 * Serves the time-outs of many sockets from one timer per execution context. Sockets link
 * themselves into a list guarded by the mutex, while the time each one wants is an atomic tick
 * count that can change without it. A look gathers the sockets whose time has passed, calls them
 * once the lock is released, then arms the timer again.
 */
#include "http/WebSocketSweep.h"

#include <map>
#include <vector>

namespace Wt::detail {

namespace asio = boost::asio;

namespace {

WebSocketSweep::Clock::rep ticks(WebSocketSweep::Clock::time_point when)
{
  return when.time_since_epoch().count();
}

} // namespace

WebSocketSweep::Watched::~Watched()
{
  unwatch();
}

void WebSocketSweep::Watched::watch(const std::shared_ptr<WebSocketSweep>& sweep,
                                    Clock::time_point when)
{
  dueAt(when);
  if (sweep_)
    return;
  sweep_ = sweep;
  sweep_->add(*this);
}

void WebSocketSweep::Watched::unwatch()
{
  // The move empties `sweep_`, so the base destructor's call after the derived class's own does
  // nothing. The local keeps the sweep alive while `remove` uses its mutex, even if this was its
  // last socket.
  if (auto sweep = std::move(sweep_))
    sweep->remove(*this);
}

void WebSocketSweep::Watched::dueAt(Clock::time_point when)
{
  dueAt_.store(ticks(when), std::memory_order_relaxed);
}

std::shared_ptr<WebSocketSweep> WebSocketSweep::forExecutor(const asio::any_io_executor& executor)
{
  static std::mutex mutex;
  static std::map<asio::execution_context*, std::weak_ptr<WebSocketSweep>> sweeps;
  auto* context = &asio::query(executor, asio::execution::context);
  std::lock_guard lock(mutex);
  // The map holds weak pointers, so a sweep that went with its sockets leaves an expired slot,
  // filled again here.
  auto& slot = sweeps[context];
  auto sweep = slot.lock();
  if (!sweep) {
    sweep = std::make_shared<WebSocketSweep>(executor);
    // Set before `arm`, which copies it into the timer's handler.
    sweep->self_ = sweep;
    slot = sweep;
    sweep->arm();
  }
  return sweep;
}

WebSocketSweep::WebSocketSweep(const asio::any_io_executor& executor) : timer_(executor) {}

void WebSocketSweep::add(Watched& watched)
{
  std::lock_guard lock(mutex_);
  watched.next_ = first_;
  if (first_)
    first_->previous_ = &watched;
  first_ = &watched;
}

void WebSocketSweep::remove(Watched& watched)
{
  std::lock_guard lock(mutex_);
  if (watched.previous_)
    watched.previous_->next_ = watched.next_;
  else
    first_ = watched.next_;
  if (watched.next_)
    watched.next_->previous_ = watched.previous_;
  watched.previous_ = watched.next_ = nullptr;
}

void WebSocketSweep::arm()
{
  timer_.expires_after(kInterval);
  // Weak: the sweep goes with its last socket, not with its timer.
  timer_.async_wait([weak = self_](const boost::system::error_code& error) {
    if (auto sweep = weak.lock(); sweep && !error)
      sweep->look();
  });
}

void WebSocketSweep::look()
{
  const auto now = ticks(Clock::now());
  std::vector<std::shared_ptr<Watched>> due;
  {
    std::lock_guard lock(mutex_);
    for (Watched* watched = first_; watched; watched = watched->next_) {
      auto at = watched->dueAt_.load(std::memory_order_relaxed);
      // Zero means no time is asked for.
      if (at == 0 || at > now)
        continue;
      // A time asked for meanwhile stays asked for.
      if (auto alive = watched->keepAlive();
          alive && watched->dueAt_.compare_exchange_strong(at, 0, std::memory_order_relaxed))
        due.push_back(std::move(alive));
    }
  }
  // Outside the lock: a socket released here may be destroyed, which leaves the list.
  for (const auto& watched : due)
    watched->due();
  due.clear();
  // The handler's own pointer keeps the sweep alive up to here, even if the last socket has just
  // gone.
  arm();
}

} // namespace Wt::detail

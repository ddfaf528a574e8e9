#include "http/ConnectionRegistry.h"

#include <vector>

namespace Wt::detail {

std::uint64_t ConnectionRegistry::add(std::weak_ptr<Closeable> connection)
{
  std::lock_guard lock(mutex_);
  const auto id = nextId_++;
  connections_.emplace(id, std::move(connection));
  return id;
}

void ConnectionRegistry::remove(std::uint64_t id)
{
  std::lock_guard lock(mutex_);
  connections_.erase(id);
}

void ConnectionRegistry::closeAll()
{
  std::vector<std::shared_ptr<Closeable>> alive;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, connection] : connections_)
      if (auto strong = connection.lock())
        alive.push_back(std::move(strong));
  }
  // Outside the lock: releasing the last reference may destroy a connection, which removes
  // itself from this registry.
  for (const auto& connection : alive)
    connection->closeNow();
}

} // namespace Wt::detail

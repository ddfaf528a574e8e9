/*
 * Lends out a fixed set of connections, all made in the constructor. The mutex guards the free
 * list, and a caller that finds it empty sleeps until another thread gives a connection back.
 */
#include <Wt/Dbo/FixedSqlConnectionPool.h>

#include <Wt/Dbo/Exception.h>
#include <Wt/Dbo/SqlConnection.h>

namespace Wt {
namespace Dbo {

FixedSqlConnectionPool::FixedSqlConnectionPool(std::unique_ptr<SqlConnection> connection, int size)
    : size_(size)
{
  if (size < 1)
    throw Exception("FixedSqlConnectionPool: the size must be at least 1, not " +
                    std::to_string(size));
  if (!connection)
    throw Exception("FixedSqlConnectionPool: no connection given");
  free_.reserve(size);
  // Starts at 1 because the given connection is itself a member: size 3 makes two clones plus the
  // original.
  for (int i = 1; i < size; ++i)
    free_.push_back(connection->clone());
  free_.push_back(std::move(connection));
}

FixedSqlConnectionPool::~FixedSqlConnectionPool() = default;

std::unique_ptr<SqlConnection> FixedSqlConnectionPool::getConnection()
{
  std::unique_lock lock(mutex_);
  // The condition is tested again after each wakeup, so back() never runs on an empty list.
  returned_.wait(lock, [this] { return !free_.empty(); });
  auto connection = std::move(free_.back());
  free_.pop_back();
  return connection;
}

void FixedSqlConnectionPool::returnConnection(std::unique_ptr<SqlConnection> connection)
{
  {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(connection));
  }
  returned_.notify_one();
}

} // namespace Dbo
} // namespace Wt

#ifndef WT_DBO_FIXED_SQL_CONNECTION_POOL_H
#define WT_DBO_FIXED_SQL_CONNECTION_POOL_H

#include <Wt/Dbo/SqlConnectionPool.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace Wt {
namespace Dbo {

/// A pool of a fixed number of connections: the given one plus `size - 1` clones of it (each
/// clone opens the same database with the same properties). `getConnection()` blocks until a
/// connection is free. Thread-safe. Every connection must be returned before the pool is
/// destroyed.
class FixedSqlConnectionPool : public SqlConnectionPool {
public:
  /// Throws `Exception` when `size` is less than 1 or when a clone cannot be opened.
  FixedSqlConnectionPool(std::unique_ptr<SqlConnection> connection, int size);
  ~FixedSqlConnectionPool() override;

  std::unique_ptr<SqlConnection> getConnection() override;
  void returnConnection(std::unique_ptr<SqlConnection> connection) override;

  /// The number of connections the pool was made with.
  int size() const { return size_; }

private:
  const int size_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<SqlConnection>> free_;
};

} // namespace Dbo
} // namespace Wt

#endif

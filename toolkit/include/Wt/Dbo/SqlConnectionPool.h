#ifndef WT_DBO_SQL_CONNECTION_POOL_H
#define WT_DBO_SQL_CONNECTION_POOL_H

#include <memory>

namespace Wt {
namespace Dbo {

class SqlConnection;

/// Hands out connections to sessions. Implementations are thread-safe: many sessions on many
/// threads share one pool. A session takes a connection when its transaction first needs the
/// database and gives it back when the outermost transaction ends.
class SqlConnectionPool {
public:
  virtual ~SqlConnectionPool() = default;

  /// A connection for the caller's exclusive use until it is returned.
  virtual std::unique_ptr<SqlConnection> getConnection() = 0;

  /// Gives a connection obtained from `getConnection()` back to the pool.
  virtual void returnConnection(std::unique_ptr<SqlConnection> connection) = 0;
};

} // namespace Dbo
} // namespace Wt

#endif

#ifndef WT_DBO_BACKEND_POSTGRES_H
#define WT_DBO_BACKEND_POSTGRES_H

#include <Wt/Dbo/SqlConnection.h>

#include <string>
#include <vector>

struct pg_conn;

namespace Wt {
namespace Dbo {
namespace backend {

/// A connection to a PostgreSQL server through libpq.
///
/// The connection string is libpq's: a URI (`postgresql://user:secret@127.0.0.1:5432/blog`) or
/// key-value pairs (`host=127.0.0.1 dbname=blog`). It is kept to open clones and to reconnect,
/// and never appears in a message: errors name only the host, port and database (see
/// `description()`). Used by one thread at a time.
///
/// SQL. Statements are written as for every backend, with `?` placeholders; they are
/// prepared on the server with `$1`, `$2`, ... instead (a `?` inside quotes stays). Values
/// travel as parameters, never spliced into the SQL. An insert into a mapped table asks for
/// its new key with `returning "id"` (`autoincrementInsertSuffix()`). Surrogate keys are
/// `bigserial`; date-times are `timestamp` (UTC, microseconds), dates `date`, times of day
/// `time`.
///
/// Transactions run at PostgreSQL's default isolation, read committed: each statement sees
/// what was committed before it began and never waits for readers. That is what the mapping
/// layer needs, because conflicts are found by the rows themselves: an update or delete of a
/// row that another session changed meanwhile matches no row and fails with
/// `StaleObjectException` (the `version` column), exactly as on SQLite, and a duplicate of a
/// unique key fails with the server's error. SQLite's `begin immediate` has no equivalent and
/// needs none: writers lock only the rows they change.
///
/// Failures are thrown as `Exception` whose `code()` is the server's SQLSTATE, e.g. "23505"
/// (unique violation), "40001" (serialization failure), "40P01" (deadlock), or "08006" when the
/// connection was lost. Retries: a connection that is found lost when a transaction begins (a
/// pooled connection whose server restarted) is reset and the `begin` retried once, which is
/// safe because nothing has run yet. Within a transaction nothing is retried here, since the
/// statements before the failure would have to run again: the caller retries the whole
/// transaction where the operation allows it (`isRetryable()` tells which codes).
class Postgres : public SqlConnection {
public:
  /// Connects to the server. Throws `Exception` (with the server's message and the
  /// `description()`, never the password) when the connection cannot be made.
  explicit Postgres(const std::string& connectionString);
  ~Postgres() override;

  std::unique_ptr<SqlConnection> clone() const override;

  /// Runs `sql` (also several statements separated by ";") without parameters.
  void executeSql(const std::string& sql) override;

  void startTransaction() override;
  void commitTransaction() override;
  void rollbackTransaction() override;
  std::unique_ptr<SqlStatement> prepareStatement(const std::string& sql) override;
  /// At the first change of a stored object in a transaction returns true, so that the session
  /// reads that object again and the change starts from its current row, as on SQLite; there
  /// is no snapshot to renew, so the transaction simply goes on.
  bool restartForWriting() override;
  SchemaObject findSchemaObject(const std::vector<std::string>& names) override;
  void lockForSchemaChange() override;
  std::string dateTimeType(SqlDateTimeType type) const override;
  std::string autoincrementKeyType() const override;
  std::string autoincrementInsertSuffix() const override;

  /// "host:port/database" of this connection, for messages.
  std::string description() const;

  /// Whether a failure with this SQLSTATE may succeed when the whole transaction runs again:
  /// serialization failures, deadlocks and lost connections.
  static bool isRetryable(const std::string& code);

  /// The native handle, for statements of this connection.
  pg_conn* handle() const { return conn_; }

  /// Throws `Exception` for the connection's last error: `what` says what failed, `code` is
  /// the SQLSTATE when the server gave one ("08006" when the connection is lost).
  [[noreturn]] void fail(const std::string& what, const char* code) const;

  /// A name for a new prepared statement of this connection.
  std::string nextStatementName();

  /// Counts the connection's resets: a statement prepared in an earlier generation is gone
  /// from the server and must be prepared again.
  long long generation() const { return generation_; }

private:
  std::string connectionString_;
  pg_conn* conn_ = nullptr;
  bool inTransaction_ = false;
  bool changing_ = false; // the transaction has changed a stored object
  long long statementCount_ = 0;
  long long generation_ = 0;

  void connect();
  void configureSession();
  void reconnect();
  void run(const char* sql);
};

} // namespace backend
} // namespace Dbo
} // namespace Wt

#endif

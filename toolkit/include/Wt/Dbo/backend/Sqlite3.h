#ifndef WT_DBO_BACKEND_SQLITE3_H
#define WT_DBO_BACKEND_SQLITE3_H

#include <Wt/Dbo/SqlConnection.h>

#include <chrono>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Wt {
namespace Dbo {
namespace backend {

/// A connection to an SQLite database file.
///
/// On opening, the connection enforces foreign keys, uses write-ahead logging and waits for a
/// busy database for up to `busyTimeout` instead of failing at once, so that many connections
/// (a pool, several processes) can share one file. Used by one thread at a time.
///
/// Transactions and the write lock. SQLite has one writer at a time; with write-ahead logging
/// readers never wait for it. A transaction therefore begins only when its first statement
/// runs: with `begin immediate` (waiting for the write lock) when that statement writes, with a
/// plain deferred `begin` when it reads, so that read-only work such as a feed request never
/// queues behind writers. A transaction that has read and then writes must upgrade, and SQLite
/// refuses an upgrade at once (SQLITE_BUSY or SQLITE_BUSY_SNAPSHOT, without its busy handler)
/// when another connection holds the write lock or has committed since the transaction's
/// snapshot: waiting could deadlock, and the snapshot cannot be renewed in place. Because
/// such a transaction has written nothing yet, `restartForWriting()` rolls it back and begins
/// it again with `begin immediate`, waiting like any writer. The session calls it as soon as it
/// first marks a stored object for change (modify, remove) and then reads that object again,
/// so a read-modify-write (a counter) works on current values. A write statement that still
/// finds the transaction reading (the insert of a new object, the tables of a new database
/// after checking that there are none) tries the upgrade and, when SQLite refuses it, restarts
/// the same way and runs again. Rows read before the restart came from the earlier
/// snapshot; updates and deletes of them are checked by version as always
/// (`StaleObjectException`), so no change is lost.
///
/// The first connection made in the process also turns SQLite's memory statistics off: they
/// put a process-wide mutex on every allocation of every connection.
///
/// Date-time values are stored as the `setDateTimeStorage` of their kind says; the default is
/// ISO 8601 text for every kind.
class Sqlite3 : public SqlConnection {
public:
  /// How long a statement waits for another connection's write lock before failing.
  static constexpr std::chrono::milliseconds busyTimeout{30000};

  /// Opens (and creates when missing) the database file. Throws `Exception` naming the file
  /// when it cannot be opened.
  explicit Sqlite3(const std::string& fileName);
  ~Sqlite3() override;

  std::unique_ptr<SqlConnection> clone() const override;

  /// Runs each statement of `sql` in turn (also several, separated by ";").
  void executeSql(const std::string& sql) override;

  /// Marks a transaction as wanted; it begins with its first statement (see above).
  void startTransaction() override;
  void commitTransaction() override;
  void rollbackTransaction() override;
  std::unique_ptr<SqlStatement> prepareStatement(const std::string& sql) override;
  bool restartForWriting() override;
  SchemaObject findSchemaObject(const std::vector<std::string>& names) override;
  /// Takes the write lock: SQLite has one writer at a time, which is the lock.
  void lockForSchemaChange() override;
  std::string dateTimeType(SqlDateTimeType type) const override;
  std::string autoincrementKeyType() const override;

  void setDateTimeStorage(SqlDateTimeType type, DateTimeStorage storage);
  DateTimeStorage dateTimeStorage(SqlDateTimeType type) const;

  const std::string& fileName() const { return fileName_; }

  /// The native handle, for statements of this connection.
  sqlite3* handle() const { return db_; }

  /// Steps a statement of this connection for the first time after a reset, beginning the
  /// wanted transaction or upgrading it as the statement needs (see above). Returns SQLite's
  /// result code; throws `Exception` only when a needed `begin` fails.
  int firstStep(sqlite3_stmt* statement);

private:
  enum class TransactionState { None, NotBegun, Reading, Writing };

  std::string fileName_;
  sqlite3* db_ = nullptr;
  TransactionState transaction_ = TransactionState::None;
  DateTimeStorage storage_[3] = {DateTimeStorage::ISO8601AsText, DateTimeStorage::ISO8601AsText,
                                 DateTimeStorage::ISO8601AsText};

  // The statements that begin and end transactions, prepared once per connection: every
  // transaction runs two of them, and parsing them again each time costs more than the step.
  enum class Control { Begin, BeginImmediate, Commit, Rollback };
  static constexpr int kControls = 4;
  sqlite3_stmt* controls_[kControls] = {};

  void run(Control control);
  bool statementsInUse() const;
};

} // namespace backend
} // namespace Dbo
} // namespace Wt

#endif

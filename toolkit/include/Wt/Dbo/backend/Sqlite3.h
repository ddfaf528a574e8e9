#ifndef WT_DBO_BACKEND_SQLITE3_H
#define WT_DBO_BACKEND_SQLITE3_H

#include <Wt/Dbo/SqlConnection.h>

#include <chrono>
#include <string>

struct sqlite3;

namespace Wt {
namespace Dbo {
namespace backend {

/// A connection to an SQLite database file.
///
/// On opening, the connection enforces foreign keys, uses write-ahead logging and waits for a
/// busy database for up to `busyTimeout` instead of failing at once, so that many connections
/// (a pool, several processes) can share one file. Transactions take the write lock when they
/// begin (see `startTransaction`). Used by one thread at a time.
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

  void executeSql(const std::string& sql) override;
  void startTransaction() override;
  void commitTransaction() override;
  void rollbackTransaction() override;
  std::unique_ptr<SqlStatement> prepareStatement(const std::string& sql) override;
  std::string dateTimeType(SqlDateTimeType type) const override;
  std::string autoincrementKeyType() const override;

  void setDateTimeStorage(SqlDateTimeType type, DateTimeStorage storage);
  DateTimeStorage dateTimeStorage(SqlDateTimeType type) const;

  const std::string& fileName() const { return fileName_; }

  /// The native handle, for statements of this connection.
  sqlite3* handle() const { return db_; }

private:
  std::string fileName_;
  sqlite3* db_ = nullptr;
  DateTimeStorage storage_[3] = {DateTimeStorage::ISO8601AsText, DateTimeStorage::ISO8601AsText,
                                 DateTimeStorage::ISO8601AsText};
};

} // namespace backend
} // namespace Dbo
} // namespace Wt

#endif

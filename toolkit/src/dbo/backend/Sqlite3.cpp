#include <Wt/Dbo/backend/Sqlite3.h>

#include "dbo/backend/Sqlite3Statement.h"

#include <Wt/Dbo/Exception.h>

#include <sqlite3.h>

#include <memory>

namespace Wt {
namespace Dbo {
namespace backend {

namespace {

// With memory statistics on, every allocation of every connection takes one process-wide
// mutex, which caps the whole process at about one busy thread. SQLite accepts the setting
// only before it initializes, so it is made before main (any program that links this backend)
// and again before the first connection, whichever comes first; later calls do nothing.
void configureLibraryOnce()
{
  static const int result = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)result; // SQLITE_MISUSE when something else initialized SQLite first: stats stay on
}

[[maybe_unused]] const bool configuredBeforeMain = (configureLibraryOnce(), true);

bool isBusy(int result)
{
  return (result & 0xff) == SQLITE_BUSY;
}

} // namespace

Sqlite3::Sqlite3(const std::string& fileName) : fileName_(fileName)
{
  configureLibraryOnce();
  int result =
      sqlite3_open_v2(fileName.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (result != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
    sqlite3_close(db_);
    db_ = nullptr;
    throw Exception("Sqlite3: cannot open database file \"" + fileName + "\": " + message,
                    sqlite3_errstr(result));
  }
  sqlite3_extended_result_codes(db_, 1);
  // Many connections share the file: a connection that finds it locked waits (up to the
  // time-out) instead of failing at once. Write-ahead logging lets readers outside a write
  // transaction go on while a writer works, and makes commits cheaper.
  sqlite3_busy_timeout(db_, static_cast<int>(busyTimeout.count()));
  try {
    executeSql("pragma foreign_keys = on");
    executeSql("pragma journal_mode = wal");
    executeSql("pragma synchronous = normal");
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
}

Sqlite3::~Sqlite3()
{
  // Statements must be finalized before the database handle closes; the base class owns them
  // but is destroyed after this destructor, so close_v2 defers the close until they are gone.
  for (sqlite3_stmt* statement : controls_)
    sqlite3_finalize(statement);
  sqlite3_close_v2(db_);
}

std::unique_ptr<SqlConnection> Sqlite3::clone() const
{
  auto copy = std::make_unique<Sqlite3>(fileName_);
  copy->copyProperties(*this);
  for (int i = 0; i < 3; ++i)
    copy->storage_[i] = storage_[i];
  return copy;
}

void Sqlite3::executeSql(const std::string& sql)
{
  logStatement(sql);
  const char* rest = sql.c_str();
  while (*rest) {
    sqlite3_stmt* raw = nullptr;
    const char* next = nullptr;
    int result = sqlite3_prepare_v2(db_, rest, -1, &raw, &next);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    if (result == SQLITE_OK && statement) {
      result = firstStep(statement.get());
      while (result == SQLITE_ROW)
        result = sqlite3_step(statement.get());
      if (result == SQLITE_DONE)
        result = SQLITE_OK;
    }
    if (result != SQLITE_OK)
      throw Exception(std::string("Sqlite3: ") + sqlite3_errmsg(db_),
                      sqlite3_errstr(sqlite3_extended_errcode(db_)));
    rest = next;
  }
}

void Sqlite3::run(Control control)
{
  static constexpr const char* texts[kControls] = {"begin", "begin immediate", "commit",
                                                   "rollback"};
  const char* sql = texts[static_cast<int>(control)];
  logStatement(sql);
  sqlite3_stmt*& statement = controls_[static_cast<int>(control)];
  int result = statement ? SQLITE_OK : sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
  if (result == SQLITE_OK)
    result = sqlite3_step(statement);
  if (result == SQLITE_DONE) {
    sqlite3_reset(statement);
    return;
  }
  Exception failure(std::string("Sqlite3: ") + sqlite3_errmsg(db_),
                    sqlite3_errstr(sqlite3_extended_errcode(db_)));
  // A failed control statement must not stay busy either.
  if (statement)
    sqlite3_reset(statement);
  throw failure;
}

int Sqlite3::firstStep(sqlite3_stmt* statement)
{
  const bool writes = !sqlite3_stmt_readonly(statement);
  if (transaction_ == TransactionState::NotBegun) {
    run(writes ? Control::BeginImmediate : Control::Begin);
    transaction_ = writes ? TransactionState::Writing : TransactionState::Reading;
  }
  int result = sqlite3_step(statement);
  if (writes && isBusy(result)) {
    sqlite3_reset(statement);
    if (restartForWriting())
      result = sqlite3_step(statement);
  }
  if (writes && transaction_ == TransactionState::Reading &&
      (result == SQLITE_ROW || result == SQLITE_DONE))
    transaction_ = TransactionState::Writing;
  return result;
}

bool Sqlite3::statementsInUse() const
{
  for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s))
    if (sqlite3_stmt_busy(s))
      return true;
  return false;
}

bool Sqlite3::restartForWriting()
{
  if (transaction_ != TransactionState::Reading || statementsInUse())
    return false;
  run(Control::Rollback);
  transaction_ = TransactionState::NotBegun;
  run(Control::BeginImmediate);
  transaction_ = TransactionState::Writing;
  return true;
}

void Sqlite3::lockForSchemaChange()
{
  if (transaction_ == TransactionState::NotBegun) {
    run(Control::BeginImmediate);
    transaction_ = TransactionState::Writing;
  } else if (transaction_ == TransactionState::Reading && !restartForWriting()) {
    throw Exception("Sqlite3: lockForSchemaChange() must come before the transaction's reads");
  }
}

void Sqlite3::startTransaction()
{
  transaction_ = TransactionState::NotBegun;
}

void Sqlite3::commitTransaction()
{
  // A failed commit (a deferred foreign key) leaves the transaction open for the rollback.
  if (transaction_ == TransactionState::Reading || transaction_ == TransactionState::Writing)
    run(Control::Commit);
  transaction_ = TransactionState::None;
}

void Sqlite3::rollbackTransaction()
{
  const bool begun =
      transaction_ == TransactionState::Reading || transaction_ == TransactionState::Writing;
  transaction_ = TransactionState::None;
  if (begun)
    run(Control::Rollback);
}

SqlConnection::SchemaObject Sqlite3::findSchemaObject(const std::vector<std::string>& names)
{
  return firstSchemaObject("select type, name from sqlite_master where lower(name) in (", names);
}

std::unique_ptr<SqlStatement> Sqlite3::prepareStatement(const std::string& sql)
{
  return std::make_unique<Sqlite3Statement>(*this, sql);
}

std::string Sqlite3::dateTimeType(SqlDateTimeType type) const
{
  switch (dateTimeStorage(type)) {
  case DateTimeStorage::JulianDaysAsReal:
    return "real";
  case DateTimeStorage::UnixTimeAsInteger:
    return "integer";
  case DateTimeStorage::ISO8601AsText:
    break;
  }
  return "text";
}

std::string Sqlite3::autoincrementKeyType() const
{
  return "integer primary key autoincrement";
}

void Sqlite3::setDateTimeStorage(SqlDateTimeType type, DateTimeStorage storage)
{
  storage_[static_cast<int>(type)] = storage;
}

DateTimeStorage Sqlite3::dateTimeStorage(SqlDateTimeType type) const
{
  return storage_[static_cast<int>(type)];
}

} // namespace backend
} // namespace Dbo
} // namespace Wt

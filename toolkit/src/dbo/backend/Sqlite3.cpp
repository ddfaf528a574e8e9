#include <Wt/Dbo/backend/Sqlite3.h>

#include "dbo/backend/Sqlite3Statement.h"

#include <Wt/Dbo/Exception.h>

#include <sqlite3.h>

#include <iostream>

namespace Wt {
namespace Dbo {
namespace backend {

Sqlite3::Sqlite3(const std::string& fileName) : fileName_(fileName)
{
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
  if (showQueries())
    std::cerr << sql << '\n';
  char* error = nullptr;
  int result = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
  if (result != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errstr(result);
    sqlite3_free(error);
    throw Exception("Sqlite3: " + message, sqlite3_errstr(sqlite3_extended_errcode(db_)));
  }
}

void Sqlite3::startTransaction()
{
  // SQLite has one writer at a time. A deferred transaction that reads first and writes later
  // cannot wait for another writer: its snapshot is already stale, so SQLite fails it at once
  // with SQLITE_BUSY instead of calling the busy handler. Taking the write lock at the start
  // makes concurrent sessions queue (within the busy time-out) instead of failing.
  executeSql("begin immediate");
}

void Sqlite3::commitTransaction()
{
  executeSql("commit");
}

void Sqlite3::rollbackTransaction()
{
  executeSql("rollback");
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

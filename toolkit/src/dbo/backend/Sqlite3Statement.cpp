/*
 * Runs one prepared SQLite statement through binding, execution and row reading. execute() takes
 * the first step through the connection, which begins the transaction if none has begun, and
 * nextRow() then moves along the rows that the getResult() overloads read. The state records
 * whether that first step left a row waiting and when the rows have run out. SQLite refuses new
 * bindings on a statement that has been stepped, so reset() must come before the next round of
 * binds.
 */
#include "dbo/backend/Sqlite3Statement.h"

#include "dbo/backend/SqliteDateTime.h"

#include <Wt/Dbo/Exception.h>
#include <Wt/Dbo/backend/Sqlite3.h>

#include <sqlite3.h>


namespace Wt {
namespace Dbo {
namespace backend {

Sqlite3Statement::Sqlite3Statement(Sqlite3& connection, const std::string& sql)
    : connection_(connection), sql_(sql)
{
  int result = sqlite3_prepare_v2(connection_.handle(), sql.c_str(), static_cast<int>(sql.size()),
                                  &statement_, nullptr);
  // A failed prepare leaves statement_ null, so throwing here, which skips the destructor, leaks
  // nothing.
  if (result != SQLITE_OK)
    throw Exception(std::string("Sqlite3: ") + sqlite3_errmsg(connection_.handle()) + " (in \"" +
                        sql + "\")",
                    sqlite3_errstr(result));
}

Sqlite3Statement::~Sqlite3Statement()
{
  sqlite3_finalize(statement_);
}

void Sqlite3Statement::reset()
{
  // sqlite3_reset() keeps the bound values, so they are cleared separately; a parameter that is
  // not bound again then reads as NULL instead of its old value.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  state_ = State::Idle;
}

void Sqlite3Statement::check(int result, const char* what) const
{
  if (result != SQLITE_OK)
    throw Exception(std::string("Sqlite3: ") + what + ": " + sqlite3_errmsg(connection_.handle()),
                    sqlite3_errstr(result));
}

void Sqlite3Statement::bind(int column, const std::string& value)
{
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's string may go
  // away before execute().
  check(sqlite3_bind_text(statement_, column + 1, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT),
        "bind");
}

void Sqlite3Statement::bind(int column, int value)
{
  check(sqlite3_bind_int(statement_, column + 1, value), "bind");
}

void Sqlite3Statement::bind(int column, long long value)
{
  check(sqlite3_bind_int64(statement_, column + 1, value), "bind");
}

void Sqlite3Statement::bind(int column, double value)
{
  check(sqlite3_bind_double(statement_, column + 1, value), "bind");
}

void Sqlite3Statement::bind(int column, const TimePoint& value, SqlDateTimeType type)
{
  switch (connection_.dateTimeStorage(type)) {
  case DateTimeStorage::JulianDaysAsReal:
    bind(column, toJulianDays(value));
    break;
  case DateTimeStorage::UnixTimeAsInteger:
    bind(column, toUnixSeconds(value));
    break;
  case DateTimeStorage::ISO8601AsText:
    bind(column, toIso8601(value, type));
    break;
  }
}

void Sqlite3Statement::bindNull(int column)
{
  check(sqlite3_bind_null(statement_, column + 1), "bind");
}

int Sqlite3Statement::step()
{
  return checked(sqlite3_step(statement_));
}

int Sqlite3Statement::checked(int result)
{
  if (result != SQLITE_ROW && result != SQLITE_DONE) {
    // Copied before the reset, since later SQLite calls may overwrite the message. After the reset
    // the statement is no longer busy and does not keep the connection from restarting its
    // transaction for writing.
    std::string message = sqlite3_errmsg(connection_.handle());
    sqlite3_reset(statement_);
    state_ = State::Done;
    throw Exception("Sqlite3: " + message,
                    sqlite3_errstr(sqlite3_extended_errcode(connection_.handle())));
  }
  return result;
}

void Sqlite3Statement::execute()
{
  connection_.logStatement(sql_);
  if (state_ != State::Idle)
    sqlite3_reset(statement_);
  // Set before stepping, so that nextRow() returns false if the connection throws while beginning
  // the transaction.
  state_ = State::Done;
  int result = checked(connection_.firstStep(statement_));
  if (result == SQLITE_ROW) {
    state_ = State::FirstRowPending;
  } else {
    // Read at once, because both figures belong to the connection and a later write on it replaces
    // them.
    affectedRows_ = sqlite3_changes(connection_.handle());
    insertedId_ = sqlite3_last_insert_rowid(connection_.handle());
  }
}

bool Sqlite3Statement::nextRow()
{
  switch (state_) {
  case State::FirstRowPending:
    state_ = State::InRows;
    return true;
  case State::InRows:
    if (step() == SQLITE_ROW)
      return true;
    state_ = State::Done;
    return false;
  // Stepping a finished statement again would make SQLite run it from the start, so Done answers
  // without a step.
  case State::Idle:
  case State::Done:
    return false;
  }
  return false;
}

bool Sqlite3Statement::isNull(int column) const
{
  // Result columns count from 0 in SQLite too, so unlike parameters they are passed on unshifted.
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

bool Sqlite3Statement::getResult(int column, std::string* value)
{
  if (isNull(column))
    return false;
  // The text is fetched before its length, since fetching may convert the column and the byte
  // count must describe the converted text.
  auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  value->assign(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
  return true;
}

bool Sqlite3Statement::getResult(int column, int* value)
{
  if (isNull(column))
    return false;
  *value = sqlite3_column_int(statement_, column);
  return true;
}

bool Sqlite3Statement::getResult(int column, long long* value)
{
  if (isNull(column))
    return false;
  *value = sqlite3_column_int64(statement_, column);
  return true;
}

bool Sqlite3Statement::getResult(int column, double* value)
{
  if (isNull(column))
    return false;
  *value = sqlite3_column_double(statement_, column);
  return true;
}

bool Sqlite3Statement::getResult(int column, TimePoint* value, SqlDateTimeType type)
{
  if (isNull(column))
    return false;
  switch (connection_.dateTimeStorage(type)) {
  case DateTimeStorage::JulianDaysAsReal:
    *value = fromJulianDays(sqlite3_column_double(statement_, column));
    break;
  case DateTimeStorage::UnixTimeAsInteger:
    *value = fromUnixSeconds(sqlite3_column_int64(statement_, column));
    break;
  case DateTimeStorage::ISO8601AsText: {
    std::string text;
    getResult(column, &text);
    *value = fromIso8601(text, type);
    break;
  }
  }
  return true;
}

long long Sqlite3Statement::insertedId()
{
  return insertedId_;
}

int Sqlite3Statement::affectedRowCount()
{
  return affectedRows_;
}

} // namespace backend
} // namespace Dbo
} // namespace Wt

/*
 * Runs one SQL text through libpq's prepared statement calls. Bound values wait as text in
 * parameters_ until execute() prepares the statement if needed, sends them and keeps the complete
 * result. nextRow() then moves row_ through that result, and the getResult() overloads read the
 * current row through text(). Calling reset() between runs drops the old rows and values.
 */
#include "dbo/backend/PostgresStatement.h"

#include "dbo/backend/SqliteDateTime.h"

#include <Wt/Dbo/Exception.h>
#include <Wt/Dbo/backend/Postgres.h>

#include <libpq-fe.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Wt {
namespace Dbo {
namespace backend {

PostgresStatement::PostgresStatement(Postgres& connection, const std::string& sql)
    : connection_(connection), sql_(sql)
{
  int count = 0;
  // The placeholder count fixes the size of parameters_, which later bounds each bind and tells
  // the server how many values to expect.
  serverSql_ = numberedPlaceholders(sql, count);
  parameters_.resize(static_cast<std::size_t>(count));
}

PostgresStatement::~PostgresStatement()
{
  clearResult();
}

// For example, "a = ? and b = '?'" becomes "a = $1 and b = '?'" with a count of 1. A doubled quote
// inside a literal closes and reopens it at once, so the scan stays in step.
std::string PostgresStatement::numberedPlaceholders(const std::string& sql, int& count)
{
  std::string result;
  result.reserve(sql.size() + 8);
  count = 0;
  char quote = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote)
        quote = 0;
      result += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      result += c;
    } else if (c == '?') {
      result += '$' + std::to_string(++count);
    } else {
      result += c;
    }
  }
  return result;
}

// PQclear accepts null, so this may run with no result held. A row_ of -1 means that nextRow() has
// not been called yet.
void PostgresStatement::clearResult()
{
  PQclear(result_);
  result_ = nullptr;
  row_ = -1;
}

void PostgresStatement::reset()
{
  clearResult();
  // The old strings stay allocated but are hidden by the flag; a parameter not bound again is sent
  // as NULL.
  for (auto& p : parameters_)
    p.null = true;
}

// Columns count from 0 while the message counts from 1 like the server's placeholders: column 2 is
// reported as parameter 3.
PostgresStatement::Parameter& PostgresStatement::parameter(int column)
{
  if (column < 0 || static_cast<std::size_t>(column) >= parameters_.size())
    throw Exception("Postgres: bind: no parameter " + std::to_string(column + 1) + " in \"" + sql_ +
                    "\"");
  return parameters_[static_cast<std::size_t>(column)];
}

void PostgresStatement::bind(int column, const std::string& value)
{
  Parameter& p = parameter(column);
  p.value = value;
  p.null = false;
}

void PostgresStatement::bind(int column, int value)
{
  bind(column, std::to_string(value));
}

void PostgresStatement::bind(int column, long long value)
{
  bind(column, std::to_string(value));
}

void PostgresStatement::bind(int column, double value)
{
  // to_chars writes the shortest text that reads back as the same double, whatever the locale;
  // that takes at most 24 characters, so 32 are enough.
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  bind(column, std::string(buffer, end));
}

void PostgresStatement::bind(int column, const TimePoint& value, SqlDateTimeType type)
{
  // PostgreSQL keeps microseconds, so none are cut off.
  bind(column, toIso8601(value, type, 6));
}

void PostgresStatement::bindNull(int column)
{
  parameter(column).null = true;
}

void PostgresStatement::prepare()
{
  if (preparedIn_ == connection_.generation())
    return;
  // Each preparation takes a fresh name, so it cannot collide with one this connection handed out
  // earlier.
  name_ = connection_.nextStatementName();
  std::unique_ptr<PGresult, void (*)(PGresult*)> result(
      PQprepare(connection_.handle(), name_.c_str(), serverSql_.c_str(),
                static_cast<int>(parameters_.size()), nullptr),
      PQclear);
  if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK)
    connection_.fail("cannot prepare \"" + sql_ + "\"",
                     result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr);
  // Recorded only after success, so a failed preparation is tried again by the next execute().
  preparedIn_ = connection_.generation();
}

void PostgresStatement::execute()
{
  connection_.logStatement(sql_);
  clearResult();
  prepare();
  std::vector<const char*> values(parameters_.size());
  // The pointers refer into parameters_, which must not change until the call below returns. A
  // null pointer is how libpq is told NULL, as distinct from an empty string.
  for (std::size_t i = 0; i < parameters_.size(); ++i)
    values[i] = parameters_[i].null ? nullptr : parameters_[i].value.c_str();
  result_ = PQexecPrepared(connection_.handle(), name_.c_str(), static_cast<int>(values.size()),
                           values.data(), nullptr, nullptr, 0);
  ExecStatusType status = result_ ? PQresultStatus(result_) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const char* code = result_ ? PQresultErrorField(result_, PG_DIAG_SQLSTATE) : nullptr;
    // The code points into the result, so it is copied before clearResult() frees it. Passing null
    // for an empty state lets fail() check for a lost connection itself.
    std::string state = code ? code : "";
    clearResult();
    connection_.fail("\"" + sql_ + "\" failed", state.empty() ? nullptr : state.c_str());
  }
  // PQcmdTuples gives an empty string for commands that have no row count, which becomes 0 here.
  const char* changed = PQcmdTuples(result_);
  affectedRows_ = changed && *changed ? std::atoi(changed) : 0;
  insertedId_ = -1;
  // Picks up the key from an insert that returns a single value, such as one ending in returning
  // "id". The test is case-sensitive and needs "insert " at the very start. Since row_ is still
  // -1, the read takes row 0 and nextRow() can still deliver that row.
  if (status == PGRES_TUPLES_OK && PQntuples(result_) == 1 && PQnfields(result_) == 1 &&
      sql_.compare(0, 7, "insert ") == 0) {
    long long id = -1;
    if (getResult(0, &id))
      insertedId_ = id;
  }
}

bool PostgresStatement::nextRow()
{
  if (!result_ || PQresultStatus(result_) != PGRES_TUPLES_OK)
    return false;
  if (row_ + 1 >= PQntuples(result_)) {
    // Parking row_ past the last row makes later reads throw instead of repeating that row, and
    // further calls keep returning false.
    row_ = PQntuples(result_);
    return false;
  }
  ++row_;
  return true;
}

const char* PostgresStatement::text(int column) const
{
  // Before the first nextRow(), reads go to row 0; an empty result then throws, because 0 is not
  // below its row count.
  int row = row_ < 0 ? 0 : row_;
  if (!result_ || row >= PQntuples(result_) || column < 0 || column >= PQnfields(result_))
    throw Exception("Postgres: no column " + std::to_string(column) + " in the current row of \"" +
                    sql_ + "\"");
  if (PQgetisnull(result_, row, column))
    return nullptr;
  return PQgetvalue(result_, row, column);
}

bool PostgresStatement::getResult(int column, std::string* value)
{
  const char* t = text(column);
  if (!t)
    return false;
  // Must choose the same row as text(), or the length would belong to another value.
  int row = row_ < 0 ? 0 : row_;
  value->assign(t, static_cast<std::size_t>(PQgetlength(result_, row, column)));
  return true;
}

// NULL returns false and leaves *value untouched, so a caller's default survives.
template <typename T> bool PostgresStatement::number(int column, T* value)
{
  const char* t = text(column);
  if (!t)
    return false;
  // Booleans come back as "t" and "f".
  if (t[0] == 't' && t[1] == 0) {
    *value = 1;
    return true;
  }
  if (t[0] == 'f' && t[1] == 0) {
    *value = 0;
    return true;
  }
  const char* end = t + std::strlen(t);
  auto [ptr, error] = std::from_chars(t, end, *value);
  // The whole text has to be consumed: "12.5" read as an int stops at the point and throws, and
  // "3000000000" throws because it is out of range for a 32-bit int.
  if (error != std::errc() || ptr != end)
    throw Exception("Postgres: column " + std::to_string(column) + " of \"" + sql_ +
                    "\" is not a number of the wanted kind: \"" + t + "\"");
  return true;
}

bool PostgresStatement::getResult(int column, int* value)
{
  return number(column, value);
}

bool PostgresStatement::getResult(int column, long long* value)
{
  return number(column, value);
}

bool PostgresStatement::getResult(int column, double* value)
{
  return number(column, value);
}

bool PostgresStatement::getResult(int column, TimePoint* value, SqlDateTimeType type)
{
  std::string t;
  // NULL is caught here, before there is any text to parse as a date or time.
  if (!getResult(column, &t))
    return false;
  *value = fromIso8601(t, type);
  return true;
}

long long PostgresStatement::insertedId()
{
  return insertedId_;
}

int PostgresStatement::affectedRowCount()
{
  return affectedRows_;
}

} // namespace backend
} // namespace Dbo
} // namespace Wt

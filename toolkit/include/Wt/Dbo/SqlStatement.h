#ifndef WT_DBO_SQL_STATEMENT_H
#define WT_DBO_SQL_STATEMENT_H

#include <Wt/Dbo/SqlDateTimeType.h>

#include <chrono>
#include <string>

namespace Wt {
namespace Dbo {

/// A prepared statement of one connection.
///
/// Parameters are numbered from 0 in the order of their `?` placeholders; result columns from
/// 0 in the order of the select list. A statement belongs to the connection that prepared it
/// and is used by one thread at a time. Every method throws `Exception` on a backend error.
class SqlStatement {
public:
  using TimePoint = std::chrono::system_clock::time_point;

  virtual ~SqlStatement() = default;

  /// Clears the bindings and the results, so that the statement can run again.
  virtual void reset() = 0;

  virtual void bind(int column, const std::string& value) = 0;
  virtual void bind(int column, int value) = 0;
  virtual void bind(int column, long long value) = 0;
  virtual void bind(int column, double value) = 0;
  virtual void bind(int column, const TimePoint& value, SqlDateTimeType type) = 0;
  virtual void bindNull(int column) = 0;

  /// Runs the statement up to its first result row (if any).
  virtual void execute() = 0;

  /// Moves to the next result row; the first call after `execute()` gives the first row.
  /// Returns false when there are no more rows.
  virtual bool nextRow() = 0;

  /// Reads a column of the current row. Returns false, leaving `value` as it is, when the
  /// column is NULL.
  virtual bool getResult(int column, std::string* value) = 0;
  virtual bool getResult(int column, int* value) = 0;
  virtual bool getResult(int column, long long* value) = 0;
  virtual bool getResult(int column, double* value) = 0;
  virtual bool getResult(int column, TimePoint* value, SqlDateTimeType type) = 0;

  /// The key that the last insert produced.
  virtual long long insertedId() = 0;

  /// The number of rows that the last insert, update or delete changed.
  virtual int affectedRowCount() = 0;

  /// The statement's SQL, placeholders included (never the bound values).
  virtual const std::string& sql() const = 0;
};

} // namespace Dbo
} // namespace Wt

#endif

#ifndef WT_DBO_BACKEND_SQLITE3_STATEMENT_H
#define WT_DBO_BACKEND_SQLITE3_STATEMENT_H

#include <Wt/Dbo/SqlStatement.h>

struct sqlite3_stmt;

namespace Wt {
namespace Dbo {
namespace backend {

class Sqlite3;

// A prepared statement of an `Sqlite3` connection. Parameters and columns are numbered from
// 0 here and from 1 in SQLite's API.
class Sqlite3Statement : public SqlStatement {
public:
  Sqlite3Statement(Sqlite3& connection, const std::string& sql);
  ~Sqlite3Statement() override;

  void reset() override;
  void bind(int column, const std::string& value) override;
  void bind(int column, int value) override;
  void bind(int column, long long value) override;
  void bind(int column, double value) override;
  void bind(int column, const TimePoint& value, SqlDateTimeType type) override;
  void bindNull(int column) override;
  void execute() override;
  bool nextRow() override;
  bool getResult(int column, std::string* value) override;
  bool getResult(int column, int* value) override;
  bool getResult(int column, long long* value) override;
  bool getResult(int column, double* value) override;
  bool getResult(int column, TimePoint* value, SqlDateTimeType type) override;
  long long insertedId() override;
  int affectedRowCount() override;
  const std::string& sql() const override { return sql_; }

private:
  // Where the statement stands between execute() and the end of its rows.
  enum class State { Idle, FirstRowPending, InRows, Done };

  Sqlite3& connection_;
  std::string sql_;
  sqlite3_stmt* statement_ = nullptr;
  State state_ = State::Idle;
  long long insertedId_ = -1;
  int affectedRows_ = 0;

  int step();
  int checked(int result);
  void check(int result, const char* what) const;
  bool isNull(int column) const;
};

} // namespace backend
} // namespace Dbo
} // namespace Wt

#endif

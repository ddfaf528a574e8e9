#ifndef WT_DBO_BACKEND_POSTGRES_STATEMENT_H
#define WT_DBO_BACKEND_POSTGRES_STATEMENT_H

#include <Wt/Dbo/SqlStatement.h>

#include <string>
#include <vector>

struct pg_result;

namespace Wt {
namespace Dbo {
namespace backend {

class Postgres;

// A prepared statement of a `Postgres` connection. The SQL is prepared on the server at its
// first execution (again after the connection was reset); parameters travel as text and
// results come back as text, parsed by the type the caller asks for.
class PostgresStatement : public SqlStatement {
public:
  PostgresStatement(Postgres& connection, const std::string& sql);
  ~PostgresStatement() override;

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

  // `sql` with its `?` placeholders (outside quotes) numbered as `$1`, `$2`, ...; sets
  // `count` to their number.
  static std::string numberedPlaceholders(const std::string& sql, int& count);

private:
  struct Parameter {
    std::string value;
    bool null = true;
  };

  Postgres& connection_;
  std::string sql_;
  std::string serverSql_;
  std::string name_;
  long long preparedIn_ = -1; // the connection generation it was prepared in
  std::vector<Parameter> parameters_;
  pg_result* result_ = nullptr;
  int row_ = -1;
  long long insertedId_ = -1;
  int affectedRows_ = 0;

  void clearResult();
  void prepare();
  Parameter& parameter(int column);
  const char* text(int column) const; // null for NULL
  template <typename T> bool number(int column, T* value);
};

} // namespace backend
} // namespace Dbo
} // namespace Wt

#endif

#include <Wt/Dbo/backend/Postgres.h>

#include "dbo/backend/PostgresStatement.h"

#include <Wt/Dbo/Exception.h>

#include <libpq-fe.h>

#include <cctype>
#include <memory>

namespace Wt {
namespace Dbo {
namespace backend {

namespace {

// The SQLSTATE of a lost connection (libpq gives none when the socket just closes).
constexpr const char* kConnectionFailure = "08006";

// One key for the lock of schema changes, the same in every process: the text "Wt::Dbo schema".
constexpr long long kSchemaLockKey = 0x5774446273636865LL;

using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

// libpq's messages end with a newline and may span lines; a log line holds one.
std::string oneLine(std::string message)
{
  std::string result;
  for (char c : message) {
    const bool space = std::isspace(static_cast<unsigned char>(c));
    if (!space)
      result += c;
    else if (!result.empty() && result.back() != ' ')
      result += ' ';
  }
  if (!result.empty() && result.back() == ' ')
    result.pop_back();
  return result;
}

// libpq writes notices (e.g. "there is no transaction in progress") to standard error by
// default; the mapping layer reports what matters through exceptions instead.
void ignoreNotice(void*, const PGresult*) {}

} // namespace

Postgres::Postgres(const std::string& connectionString) : connectionString_(connectionString)
{
  connect();
}

Postgres::~Postgres()
{
  // The statements (owned by the base class, destroyed after this) never touch the
  // connection once it is closed: they only free their results.
  PQfinish(conn_);
}

void Postgres::connect()
{
  conn_ = PQconnectdb(connectionString_.c_str());
  if (!conn_)
    throw Exception("Postgres: out of memory while connecting", kConnectionFailure);
  if (PQstatus(conn_) != CONNECTION_OK) {
    std::string message = oneLine(PQerrorMessage(conn_));
    std::string where = description();
    PQfinish(conn_);
    conn_ = nullptr;
    throw Exception("Postgres: cannot connect to " + where + ": " + message, kConnectionFailure);
  }
  PQsetNoticeReceiver(conn_, ignoreNotice, nullptr);
  configureSession();
}

void Postgres::configureSession()
{
  // Date-times are written and read as ISO text in UTC, whatever the server's settings.
  run("set datestyle = 'ISO, YMD'");
  run("set timezone = 'UTC'");
}

void Postgres::reconnect()
{
  PQreset(conn_);
  ++generation_;
  if (PQstatus(conn_) != CONNECTION_OK)
    fail("cannot reconnect to " + description(), kConnectionFailure);
  configureSession();
}

std::string Postgres::description() const
{
  PQconninfoOption* options = PQconninfoParse(connectionString_.c_str(), nullptr);
  std::string host, port, database;
  for (PQconninfoOption* o = options; o && o->keyword; ++o) {
    std::string keyword = o->keyword;
    std::string value = o->val ? o->val : "";
    if (keyword == "host" || (keyword == "hostaddr" && host.empty()))
      host = value;
    else if (keyword == "port")
      port = value;
    else if (keyword == "dbname")
      database = value;
  }
  PQconninfoFree(options);
  return "PostgreSQL at " + (host.empty() ? std::string("the default host") : host) +
         (port.empty() ? std::string() : ":" + port) + (database.empty() ? "" : "/" + database);
}

std::unique_ptr<SqlConnection> Postgres::clone() const
{
  auto copy = std::make_unique<Postgres>(connectionString_);
  copy->copyProperties(*this);
  return copy;
}

void Postgres::fail(const std::string& what, const char* code) const
{
  std::string message = conn_ ? oneLine(PQerrorMessage(conn_)) : "";
  std::string state = code ? code : "";
  if (state.empty() && (!conn_ || PQstatus(conn_) == CONNECTION_BAD))
    state = kConnectionFailure;
  throw Exception("Postgres: " + what + ": " + message, state);
}

void Postgres::run(const char* sql)
{
  logStatement(sql);
  Result result(PQexec(conn_, sql), PQclear);
  ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    fail(sql, result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr);
}

void Postgres::executeSql(const std::string& sql)
{
  run(sql.c_str());
}

void Postgres::startTransaction()
{
  try {
    run("begin");
  } catch (const Exception& e) {
    // A connection lost while it waited in the pool is reset and asked once more: nothing of
    // the transaction has run yet.
    if (e.code() != kConnectionFailure)
      throw;
    reconnect();
    run("begin");
  }
  inTransaction_ = true;
  changing_ = false;
}

bool Postgres::restartForWriting()
{
  if (!inTransaction_ || changing_)
    return false;
  changing_ = true;
  return true;
}

void Postgres::commitTransaction()
{
  // A failed commit leaves the transaction to the rollback that follows.
  run("commit");
  inTransaction_ = false;
}

void Postgres::rollbackTransaction()
{
  if (!inTransaction_)
    return;
  inTransaction_ = false;
  if (PQstatus(conn_) == CONNECTION_OK)
    run("rollback");
}

void Postgres::lockForSchemaChange()
{
  run(("select pg_advisory_xact_lock(" + std::to_string(kSchemaLockKey) + ")").c_str());
}

SqlConnection::SchemaObject Postgres::findSchemaObject(const std::vector<std::string>& names)
{
  return firstSchemaObject("select case c.relkind when 'i' then 'index' when 'v' then 'view' "
                           "else 'table' end, c.relname from pg_class c "
                           "where c.relnamespace = current_schema()::regnamespace "
                           "and c.relkind in ('r', 'p', 'i', 'v') and lower(c.relname) in (",
                           names);
}

std::unique_ptr<SqlStatement> Postgres::prepareStatement(const std::string& sql)
{
  return std::make_unique<PostgresStatement>(*this, sql);
}

std::string Postgres::nextStatementName()
{
  return "wt" + std::to_string(++statementCount_);
}

std::string Postgres::dateTimeType(SqlDateTimeType type) const
{
  switch (type) {
  case SqlDateTimeType::Date:
    return "date";
  case SqlDateTimeType::Time:
    return "time";
  case SqlDateTimeType::DateTime:
    break;
  }
  return "timestamp";
}

std::string Postgres::autoincrementKeyType() const
{
  return "bigserial primary key";
}

std::string Postgres::autoincrementInsertSuffix() const
{
  return " returning \"id\"";
}

bool Postgres::isRetryable(const std::string& code)
{
  return code == "40001" || code == "40P01" || code.compare(0, 2, "08") == 0;
}

} // namespace backend
} // namespace Dbo
} // namespace Wt

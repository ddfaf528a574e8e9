/*
 * Creates database trouble for the chat tests, working on PostgreSQL through libpq connections
 * separate from the chat's own. The two classes keep their fault going from constructor to
 * destructor, or until it is ended earlier, while the cutting of listeners is a single act. SQL
 * whose failure matters goes through `value`, which turns a refused command into an exception.
 */
#include "DatabaseFaults.h"

#include <libpq-fe.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

pg_conn* open(const std::string& connectionString)
{
  pg_conn* conn = PQconnectdb(connectionString.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    // Copied before PQfinish, which frees the buffer the message lives in.
    const std::string reason = PQerrorMessage(conn);
    PQfinish(conn);
    throw std::runtime_error("cannot connect to the test database: " + reason);
  }
  return conn;
}

// The single value `sql` gives, or throws.
std::string value(pg_conn* conn, const char* sql)
{
  PGresult* result = PQexec(conn, sql);
  const auto status = PQresultStatus(result);
  std::string text;
  // A command such as BEGIN succeeds without tuples and so gives an empty string, as does a query
  // that returns no row or several.
  if (status == PGRES_TUPLES_OK && PQntuples(result) == 1)
    text = PQgetvalue(result, 0, 0);
  PQclear(result);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
    throw std::runtime_error(std::string("the test database refused: ") + sql + ": " +
                             PQerrorMessage(conn));
  return text;
}

} // namespace

NameTableLock::NameTableLock(const std::string& connectionString) : conn_(open(connectionString))
{
  try {
    // A table lock lasts until its transaction ends, so without BEGIN it would be gone at once.
    value(conn_, "BEGIN");
    value(conn_, "LOCK TABLE chat_name IN EXCLUSIVE MODE");
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the connection is
    // closed here.
    PQfinish(conn_);
    throw;
  }
}

NameTableLock::~NameTableLock()
{
  release();
  PQfinish(conn_);
}

bool NameTableLock::waitForAWaiter()
{
  // 200 rounds with pauses of 100 ms make up the 20 seconds.
  for (int i = 0; i < 200; ++i) {
    if (value(conn_, "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                     "AND datname = current_database()") != "0")
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void NameTableLock::release()
{
  // The flag lets the destructor call this again after an explicit release without a second
  // COMMIT.
  if (held_)
    PQclear(PQexec(conn_, "COMMIT"));
  held_ = false;
}

DatabaseOutage::DatabaseOutage(const std::string& connectionString)
{
  pg_conn* target = open(connectionString);
  const std::string name = value(target, "SELECT current_database()");
  PQfinish(target);
  // The last of a repeated keyword counts: the same server, its maintenance database.
  conn_ = open(connectionString + " dbname=postgres");
  try {
    // ALTER DATABASE takes the name as an identifier, the comparison with datname as a string
    // literal, so both quotings are needed.
    char* identifier = PQescapeIdentifier(conn_, name.c_str(), name.size());
    char* literal = PQescapeLiteral(conn_, name.c_str(), name.size());
    database_ = identifier ? identifier : "";
    const std::string quotedName = literal ? literal : "";
    PQfreemem(identifier);
    PQfreemem(literal);
    if (database_.empty() || quotedName.empty())
      throw std::runtime_error("cannot quote the test database's name");
    // New connections are barred first; otherwise a client could reconnect while the old
    // connections are being ended.
    value(conn_, ("ALTER DATABASE " + database_ + " ALLOW_CONNECTIONS false").c_str());
    value(conn_, ("SELECT count(pg_terminate_backend(pid, 10000)) FROM pg_stat_activity "
                  "WHERE datname = " +
                  quotedName)
                     .c_str());
  } catch (...) {
    PQfinish(conn_);
    throw;
  }
}

DatabaseOutage::~DatabaseOutage()
{
  try {
    end();
  } catch (const std::exception&) {
    // A destructor must not throw; the test server goes with the test process anyway.
  }
  PQfinish(conn_);
}

void DatabaseOutage::end()
{
  if (!ongoing_)
    return;
  // Cleared before the command runs, so that the destructor does not repeat an attempt that threw.
  ongoing_ = false;
  value(conn_, ("ALTER DATABASE " + database_ + " ALLOW_CONNECTIONS true").c_str());
}

int cutListeningConnections(const std::string& connectionString)
{
  pg_conn* conn = open(connectionString);
  try {
    const std::string count =
        value(conn, "SELECT count(*) FROM (SELECT pg_terminate_backend(pid, 10000) "
                    "FROM pg_stat_activity WHERE datname = current_database() "
                    "AND pid <> pg_backend_pid() AND query ILIKE 'listen %') ended");
    PQfinish(conn);
    return std::stoi(count);
  } catch (...) {
    PQfinish(conn);
    throw;
  }
}

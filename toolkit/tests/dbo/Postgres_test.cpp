// What the PostgreSQL backend adds to the storage behaviour that every backend shares (see
// Storage_test.cpp): its messages and its reconnection.
#include <Wt/Dbo/Exception.h>
#include <Wt/Dbo/SqlStatement.h>
#include <Wt/Dbo/backend/Postgres.h>

#include "support/TestPostgresServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dbo = Wt::Dbo;

namespace {

TEST(PostgresBackendTest, AConnectionFailureNamesTheServerButNeverThePassword)
{
  if (!TestPostgresServer::available())
    GTEST_SKIP() << TestPostgresServer::missingMessage();
  const std::string database = TestPostgresServer::shared().createDatabase();
  try {
    dbo::backend::Postgres connection("host=127.0.0.1 port=1 dbname=blog user=orvanta "
                                      "password=Very-Secret-9 connect_timeout=5");
    FAIL() << "connected to port 1";
  } catch (const dbo::Exception& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("127.0.0.1:1/blog"));
    EXPECT_THAT(e.what(), testing::Not(testing::HasSubstr("Very-Secret-9")));
    // The SQLSTATE for a connection failure, so callers can tell it from an SQL error without
    // reading the message.
    EXPECT_EQ("08006", e.code());
  }
}

TEST(PostgresBackendTest, AConnectionLostWhileIdleIsMadeAgainAtTheNextTransaction)
{
  if (!TestPostgresServer::available())
    GTEST_SKIP() << TestPostgresServer::missingMessage();
  const std::string database = TestPostgresServer::shared().createDatabase();
  dbo::backend::Postgres connection(database), admin(database);
  // Counts the other backends in this database. The caller's own is left out, so with two
  // connections open the result is 1.
  auto count = [](dbo::SqlConnection& c) {
    dbo::ScopedStatement statement(c, "select count(1) from pg_stat_activity where datname = "
                                      "current_database() and pid <> pg_backend_pid()");
    statement->execute();
    statement->nextRow();
    // Starts at -1, which no count can give, so a value that was never written shows up.
    long long n = -1;
    statement->getResult(0, &n);
    return n;
  };
  // This first run prepares the statement on the old connection, so the run after the reconnection
  // has a stale one to replace.
  connection.startTransaction();
  EXPECT_EQ(1, count(connection)) << "the admin connection";
  connection.commitTransaction();

  admin.startTransaction();
  // Ends the backend of `connection` while it is between transactions; admin spares itself through
  // the pid condition.
  admin.executeSql("select pg_terminate_backend(pid) from pg_stat_activity where datname = "
                   "current_database() and pid <> pg_backend_pid()");
  admin.commitTransaction();

  // Starting the transaction is where the dead connection must be noticed and replaced, without an
  // error reaching the caller.
  connection.startTransaction();
  EXPECT_EQ(1, count(connection)) << "the prepared statement is prepared again";
  connection.commitTransaction();
}

} // namespace

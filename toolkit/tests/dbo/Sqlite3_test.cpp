/*
 * Exercises the SQLite backend mostly through its own connection and statement objects, and once
 * through a session. A typical test opens the backend on a TemporaryDatabase, runs statements,
 * then checks the file over a separate SQLite connection or reads the echoed statements from
 * LoggedStatements. The separate connection sees only committed data, so it proves what reached
 * the file rather than what the backend believes it wrote.
 */
#include <Wt/Dbo/backend/Sqlite3.h>

#include "LoggedStatements.h"
#include "TemporaryDatabase.h"
#include "TestModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <sstream>

using testing::HasSubstr;
using testing::Not;

namespace {

TEST(Sqlite3Test, ShowQueriesPrintsStatementsButNeverBoundValues)
{
  TemporaryDatabase db;
  auto connection = std::make_unique<dbo::backend::Sqlite3>(db.file().string());
  connection->setProperty("show-queries", "true");
  TestSession session(db.file());
  // The session opened a connection of its own in its constructor; this one, with show-queries
  // already set, takes its place before the first statement runs.
  session.setConnection(std::move(connection));

  const std::string secret = "s3cret-hash-value";
  LoggedStatements logged;
  {
    dbo::Transaction t(session);
    session.createTables();
    auto writer = session.addNew<Writer>();
    writer.modify()->name = secret;
    t.commit();
  }
  {
    dbo::Transaction t(session);
    session.find<Writer>().where("name = ?").bind(secret).resultValue();
  }
  std::string printed = logged.text();

  // The columns follow the order in Writer::persist, after the version column; the articles
  // collection adds none.
  EXPECT_THAT(printed, HasSubstr("insert into \"writer\" (\"version\", \"name\", \"level\", "
                                 "\"active\", \"rating\") values (?, ?, ?, ?, ?)"));
  EXPECT_THAT(printed, HasSubstr("where (name = ?)"));
  EXPECT_THAT(printed, Not(HasSubstr(secret)));
}

TEST(Sqlite3Test, DateTimeStorageKinds)
{
  using namespace std::chrono;
  const auto moment = sys_days(2018y / March / 5) + 13h + 30min + 15s + 250ms;
  struct Case {
    dbo::SqlDateTimeType type;
    dbo::DateTimeStorage storage;
    std::string columnType;
    std::string stored;
    // Differs from the moment where the storage keeps less of it: Unix time holds whole seconds,
    // so the 250 ms are lost, and a date reads back as midnight.
    system_clock::time_point readBack;
  };
  const std::vector<Case> cases = {
      {dbo::SqlDateTimeType::DateTime, dbo::DateTimeStorage::JulianDaysAsReal, "real",
       "2458183.06267650", moment},
      {dbo::SqlDateTimeType::DateTime, dbo::DateTimeStorage::ISO8601AsText, "text",
       "2018-03-05 13:30:15.250", moment},
      {dbo::SqlDateTimeType::DateTime, dbo::DateTimeStorage::UnixTimeAsInteger, "integer",
       "1520256615", moment - 250ms},
      {dbo::SqlDateTimeType::Date, dbo::DateTimeStorage::ISO8601AsText, "text", "2018-03-05",
       sys_days(2018y / March / 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    TemporaryDatabase db;
    dbo::backend::Sqlite3 connection(db.file().string());
    connection.setDateTimeStorage(c.type, c.storage);
    EXPECT_EQ(c.columnType, connection.dateTimeType(c.type));
    // With no declared type the column has no affinity, so SQLite keeps the value in the kind it
    // was bound as, and typeof(v) below can tell them apart.
    connection.executeSql("create table t (v)");
    auto insert = connection.prepareStatement("insert into t (v) values (?)");
    insert->bind(0, moment, c.type);
    insert->execute();
    // A real is printed with eight decimals to give a fixed text; other kinds pass unchanged.
    // Midnight of that day is Julian day 2458182.5, and 13:30:15.250 adds 0.5626765 of a day.
    EXPECT_EQ(c.stored, db.value("select printf('%s', case typeof(v) when 'real' then "
                                 "printf('%.8f', v) else v end) from t"));
    auto select = connection.prepareStatement("select v from t");
    select->execute();
    ASSERT_TRUE(select->nextRow());
    system_clock::time_point read;
    ASSERT_TRUE(select->getResult(0, &read, c.type));
    // Counted in days, a double near 2458183 moves in steps of about 40 microseconds, so the
    // Julian form cannot be compared for equality.
    EXPECT_LE(std::chrono::abs(read - c.readBack), 1ms);
  }
}

TEST(Sqlite3Test, MemoryStatisticsAreOff)
{
  TemporaryDatabase db;
  dbo::backend::Sqlite3 connection(db.file().string());
  connection.executeSql("create table t (v); insert into t (v) values (1)");
  // An open connection that has created a table has allocated memory, so zero means that SQLite is
  // not counting.
  EXPECT_EQ(0, sqlite3_memory_used()) << "statistics put a process-wide lock on allocations";
}

TEST(Sqlite3Test, TransactionsBeginAsTheirFirstStatementNeedsAndUpgradeAfterOthersCommit)
{
  struct Case {
    std::string name;
    std::string firstStatement;
    bool otherCommitsBeforeTheWrite;
    std::vector<std::string> echoed; // statements that open, upgrade and end the transaction
    std::string rows;
  };
  const std::vector<Case> cases = {
      {"read first", "select count(*) from t", false, {"begin", "commit"}, "1"},
      {"write first", "insert into t (v) values (2)", false, {"begin immediate", "commit"}, "2"},
      {"read first, then another connection commits",
       "select count(*) from t",
       true,
       {"begin", "rollback", "begin immediate", "commit"},
       "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDatabase db;
    db.execute("create table t (v)");
    dbo::backend::Sqlite3 connection(db.file().string());
    connection.setProperty("show-queries", "true");

    LoggedStatements logged;
    connection.startTransaction();
    {
      // The inner block gives the statement back before the write, so no read is left open on the
      // connection.
      dbo::ScopedStatement first(connection, c.firstStatement);
      first->execute();
    }
    if (c.otherCommitsBeforeTheWrite)
      db.execute("insert into t (v) values (1)");
    // In the third case the earlier select fixed a snapshot that the other commit has since
    // outdated, and SQLite will not turn such a read into a write. The backend has to roll back
    // and begin immediate on the current state, which then holds both rows.
    connection.executeSql("insert into t (v) values (3)");
    connection.commitTransaction();
    std::vector<std::string> echoed;
    for (const std::string& line : logged.take())
      if (line == "begin" || line == "begin immediate" || line == "commit" || line == "rollback")
        echoed.push_back(line);
    EXPECT_EQ(c.echoed, echoed);
    EXPECT_EQ(c.rows, db.value("select count(*) from t")) << "no write is lost";
  }
}

TEST(Sqlite3Test, OpenFailureNamesTheFile)
{
  // SQLite creates a missing file but not a missing folder, so this path cannot be opened.
  EXPECT_THAT([] { dbo::backend::Sqlite3("/nonexistent-folder/x.db"); },
              testing::ThrowsMessage<dbo::Exception>(HasSubstr("/nonexistent-folder/x.db")));
}

TEST(Sqlite3Test, StatementsAreCachedPerConnection)
{
  TemporaryDatabase db;
  dbo::backend::Sqlite3 connection(db.file().string());
  dbo::SqlStatement* first = nullptr;
  {
    dbo::ScopedStatement s(connection, "select 1");
    first = s.get();
    dbo::ScopedStatement nested(connection, "select 1");
    EXPECT_NE(first, nested.get()) << "a statement in use is not handed out twice";
  }
  dbo::ScopedStatement again(connection, "select 1");
  EXPECT_EQ(first, again.get()) << "a free statement is reused";
  // WAL mode is recorded in the file itself, which is why a separate connection can see what the
  // backend set.
  EXPECT_EQ("wal", db.value("pragma journal_mode"));
}

} // namespace

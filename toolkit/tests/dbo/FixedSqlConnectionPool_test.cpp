/*
 * Checks a fixed-size pool of SQLite connections that share one temporary database file. The pool
 * is given one configured connection and a size, and hands out connections that must match it. A
 * taken connection is moved out of the pool and has to be moved back before another caller can use
 * it. The last test runs more sessions than connections on separate threads and compares the final
 * rows with the number of transactions run.
 */
#include <Wt/Dbo/FixedSqlConnectionPool.h>

#include "TemporaryDatabase.h"
#include "TestModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::unique_ptr<dbo::FixedSqlConnectionPool> openPool(const TemporaryDatabase& db, int size)
{
  auto connection = std::make_unique<dbo::backend::Sqlite3>(db.file().string());
  connection->setDateTimeStorage(dbo::SqlDateTimeType::DateTime,
                                 dbo::DateTimeStorage::JulianDaysAsReal);
  return std::make_unique<dbo::FixedSqlConnectionPool>(std::move(connection), size);
}

TEST(FixedSqlConnectionPoolTest, ClonesKeepTheProperties)
{
  TemporaryDatabase db;
  auto connection = std::make_unique<dbo::backend::Sqlite3>(db.file().string());
  connection->setProperty("show-queries", "true");
  connection->setDateTimeStorage(dbo::SqlDateTimeType::DateTime,
                                 dbo::DateTimeStorage::JulianDaysAsReal);
  dbo::FixedSqlConnectionPool pool(std::move(connection), 3);

  // The three connections are held at the same time, so the loop sees three different ones and not
  // the same one handed out again.
  std::vector<std::unique_ptr<dbo::SqlConnection>> taken;
  for (int i = 0; i < 3; ++i) {
    taken.push_back(pool.getConnection());
    // The pool hands out plain SqlConnection pointers; the cast reaches the settings that only the
    // SQLite backend has.
    auto* sqlite = dynamic_cast<dbo::backend::Sqlite3*>(taken.back().get());
    ASSERT_NE(nullptr, sqlite);
    EXPECT_TRUE(sqlite->showQueries());
    EXPECT_EQ(dbo::DateTimeStorage::JulianDaysAsReal,
              sqlite->dateTimeStorage(dbo::SqlDateTimeType::DateTime));
    EXPECT_EQ(db.file().string(), sqlite->fileName());
  }
  for (auto& c : taken)
    pool.returnConnection(std::move(c));
}

TEST(FixedSqlConnectionPoolTest, GetConnectionWaitsForAReturnedOne)
{
  TemporaryDatabase db;
  // With a size of 1, the waiter can succeed only after the main thread has given its connection
  // back.
  auto pool = openPool(db, 1);
  auto only = pool->getConnection();
  dbo::SqlConnection* taken = nullptr;
  std::thread waiter([&] {
    auto connection = pool->getConnection();
    taken = connection.get();
    pool->returnConnection(std::move(connection));
  });
  // The raw pointer is read before the move, because `only` is empty afterwards.
  dbo::SqlConnection* returned = only.get();
  pool->returnConnection(std::move(only));
  // The join also orders the waiter's write to `taken` before the read below.
  waiter.join();
  EXPECT_EQ(returned, taken);
}

TEST(FixedSqlConnectionPoolTest, SizeMustBePositive)
{
  TemporaryDatabase db;
  EXPECT_THROW(
      dbo::FixedSqlConnectionPool(std::make_unique<dbo::backend::Sqlite3>(db.file().string()), 0),
      dbo::Exception);
}

// More sessions than connections, on as many threads: writers in many short transactions that
// read a counter first and then change it (the pattern that a plain deferred begin fails),
// and readers beside them that must never wait for the writers nor see half of a write.
TEST(FixedSqlConnectionPoolTest, ReadersAndWritersRunConcurrentlyWithoutLosingAWrite)
{
  TemporaryDatabase db;
  auto pool = openPool(db, 10);
  {
    // The setup session lives in its own block: the transaction commits when the block ends, so
    // the counter row is stored before a worker starts.
    TestSession setup(*pool);
    setup.createTables();
    dbo::Transaction t(setup);
    setup.addNew<Writer>().modify()->name = "counter";
  }

  constexpr int threads = 16, transactionsPerThread = 25, readers = 4, readsPerReader = 100;
  // Shared by the worker threads, hence atomic. Exceptions are counted there because one that
  // leaves a thread function would end the program.
  std::atomic<int> failures{0}, inconsistentReads{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < readers; ++i) {
    workers.emplace_back([&] {
      TestSession session(*pool);
      for (int n = 0; n < readsPerReader; ++n) {
        try {
          dbo::Transaction t(session);
          auto counter = session.find<Writer>().where("name = ?").bind("counter").resultValue();
          auto articles = session.query<long long>("select count(1) from article").resultValue();
          // A writer transaction adds 1 to the rating and one article, so the two numbers agree at
          // each commit; a difference means that the two reads saw different states.
          if (static_cast<long long>(counter->rating) != articles)
            ++inconsistentReads;
          t.commit();
          // Frees the loaded counter, so that the next round reads the row again and not the copy
          // kept by this session.
          counter.purge();
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  }
  for (int i = 0; i < threads; ++i) {
    // `i` is captured by value because the loop changes it while the thread runs; it makes the
    // titles distinct, such as "3-7".
    workers.emplace_back([&, i] {
      TestSession session(*pool);
      for (int n = 0; n < transactionsPerThread; ++n) {
        try {
          dbo::Transaction t(session);
          auto counter = session.find<Writer>().where("name = ?").bind("counter").resultValue();
          counter.modify()->rating += 1;
          auto article = session.addNew<Article>();
          article.modify()->title = std::to_string(i) + "-" + std::to_string(n);
          article.modify()->writer = counter;
          t.commit();
          counter.purge();
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  }
  for (auto& w : workers)
    w.join();

  EXPECT_EQ(0, failures.load());
  EXPECT_EQ(0, inconsistentReads.load()) << "a read transaction sees whole writes only";
  EXPECT_EQ(std::to_string(threads * transactionsPerThread),
            db.value("select count(*) from article"));
  // 16 threads with 25 transactions make 400 articles and a rating of "400.0"; a lost update would
  // leave the rating lower.
  EXPECT_EQ(std::to_string(threads * transactionsPerThread) + ".0",
            db.value("select rating from writer"));
}

} // namespace

/*
 * Checks a PostgreSQL notification listener against a real server, with a new database for each
 * test. The listener's callback turns a notification into one line of text and adds it to a
 * mutex-guarded list, on which the test thread waits with a time limit. Other connections send the
 * notifications or cut the listener off, and the tests compare the lines in order.
 */
#include <Wt/Dbo/Exception.h>
#include <Wt/Dbo/backend/Postgres.h>
#include <Wt/Dbo/backend/PostgresListener.h>

#include "support/TestPostgresServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dbo = Wt::Dbo;

namespace {

// What a listener heard, for the test thread to wait for.
class Heard {
public:
  void add(const std::string& line)
  {
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    }
    // Notifies after the lock is released, so a woken waiter need not block on the mutex at once.
    changed_.notify_all();
  }

  // The lines once there are `count` of them (or what came within ten seconds).
  std::vector<std::string> waitFor(std::size_t count)
  {
    std::unique_lock lock(mutex_);
    // The predicate covers lines that came before the wait and spurious wake-ups. A timeout is not
    // reported here: the shorter list makes the caller's matcher fail.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return lines_.size() >= count; });
    return lines_;
  }

  std::vector<std::string> now()
  {
    std::lock_guard lock(mutex_);
    return lines_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

class PostgresListenerTest : public testing::Test {
protected:
  std::string database;
  Heard heard;

  void SetUp() override
  {
    if (!TestPostgresServer::available())
      GTEST_SKIP() << TestPostgresServer::missingMessage();
    database = TestPostgresServer::shared().createDatabase();
  }

  std::unique_ptr<dbo::backend::PostgresListener> listen()
  {
    // The callback uses the fixture's `heard`, so the listener must go first; the tests keep it in
    // a local variable, which ends before the fixture does.
    return std::make_unique<dbo::backend::PostgresListener>(
        database, std::vector<std::string>{"posts", "other"},
        [this](const std::string& channel, const std::string& payload, bool lost) {
          heard.add(channel + ":" + payload + (lost ? " (lost)" : ""));
        });
  }
};

TEST_F(PostgresListenerTest, HearsWhatAnotherConnectionNotifiesOnlyOnceItCommits)
{
  auto listener = listen();
  dbo::backend::Postgres writer(database);
  writer.startTransaction();
  writer.executeSql("select pg_notify('posts', 'first')");
  // The listener is not subscribed to this channel, so no line may come from it.
  writer.executeSql("notify unheard, 'x'");
  // A notification that is sent (a later one, on the same connection) arrives in order.
  writer.commitTransaction();
  EXPECT_THAT(heard.waitFor(1), testing::ElementsAre("posts:first"));

  writer.startTransaction();
  writer.executeSql("select pg_notify('other', 'rolled back')");
  writer.rollbackTransaction();
  writer.startTransaction();
  // Sent after the rollback on purpose: had the rolled back message been delivered, it would stand
  // before "other:second" in the list.
  writer.executeSql("select pg_notify('other', 'second')");
  writer.commitTransaction();
  EXPECT_THAT(heard.waitFor(2), testing::ElementsAre("posts:first", "other:second"));
}

TEST_F(PostgresListenerTest, ALostConnectionIsMadeAgainAndReportedOncePerChannel)
{
  auto listener = listen();
  dbo::backend::Postgres admin(database);
  admin.startTransaction();
  // The listener's backend is found by its latest statement, which starts with "listen"; the pid
  // condition keeps admin from ending itself.
  admin.executeSql("select pg_terminate_backend(pid) from pg_stat_activity where query like "
                   "'listen%' and pid <> pg_backend_pid()");
  admin.commitTransaction();
  EXPECT_THAT(heard.waitFor(2), testing::ElementsAre("posts: (lost)", "other: (lost)"));
  // Waiting for both lost lines first matters, since a notification sent while nobody listens is
  // not kept for later.
  admin.startTransaction();
  admin.executeSql("select pg_notify('posts', 'after')");
  admin.commitTransaction();
  EXPECT_THAT(heard.waitFor(3),
              testing::ElementsAre("posts: (lost)", "other: (lost)", "posts:after"));
}

TEST_F(PostgresListenerTest, AChannelNameIsNeverSplicedIntoSql)
{
  auto quoted = [&] {
    // The double quote in the name would end a quoted identifier; the constructor must refuse such
    // a name.
    dbo::backend::PostgresListener listener(database, {"posts\"; drop table x; --"},
                                            [](const std::string&, const std::string&, bool) {});
  };
  EXPECT_THROW(quoted(), dbo::Exception);
}

} // namespace

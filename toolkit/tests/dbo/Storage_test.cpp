// The storage behaviour of the mapping layer, each case run once per backend: SQLite on a
// temporary file, and PostgreSQL on a fresh database of the tests' own server.
#include <Wt/Dbo/FixedSqlConnectionPool.h>
#include <Wt/Dbo/Session.h>
#include <Wt/Dbo/WtSqlTraits.h>
#include <Wt/Dbo/backend/Postgres.h>

#include "TemporaryDatabase.h"
#include "TestModel.h"
#include "support/TestPostgresServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using testing::ElementsAre;

namespace {

enum class Backend { Sqlite, Postgres };

// A class with the toolkit's own value types, beside the test model.
class Event {
public:
  Wt::WString title;
  Wt::WDateTime happened;

  template <class Action> void persist(Action& a)
  {
    dbo::field(a, title, "title");
    dbo::field(a, happened, "happened");
  }
};

// Gives the readable suffix of a test's name, as in EveryBackend/StorageTest.X/Sqlite; GoogleTest
// accepts only letters, digits and underscores here.
std::string backendName(const testing::TestParamInfo<Backend>& info)
{
  return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// Gives a test an empty database with the model's tables, on the backend named by the parameter.
// The session is declared after the file, so it is destroyed first and its connection is closed
// before the folder is removed.
class StorageTest : public testing::TestWithParam<Backend> {
protected:
  // Set only for SQLite; with PostgreSQL it stays empty and postgresDatabase is used instead.
  std::optional<TemporaryDatabase> file;
  std::string postgresDatabase;
  std::unique_ptr<TestSession> session;

  void SetUp() override
  {
    if (GetParam() == Backend::Postgres) {
      // Skipping in SetUp also keeps the test body from running, so no test meets a null session
      // when the server is absent.
      if (!TestPostgresServer::available())
        GTEST_SKIP() << TestPostgresServer::missingMessage();
      postgresDatabase = TestPostgresServer::shared().createDatabase();
    } else {
      file.emplace();
    }
    session = newSession();
    session->createTables();
  }

  // Opens a new connection to the test's one database on every call. SetUp must have chosen the
  // database first, since the SQLite branch dereferences the optional file.
  std::unique_ptr<dbo::SqlConnection> connect() const
  {
    if (GetParam() == Backend::Postgres)
      return std::make_unique<dbo::backend::Postgres>(postgresDatabase);
    return std::make_unique<dbo::backend::Sqlite3>(file->file().string());
  }

  // Another session on the same database, as another process would have.
  std::unique_ptr<TestSession> newSession() const
  {
    return std::make_unique<TestSession>(connect());
  }

  // Stores one article in a transaction of its own and returns its key. The key is read after the
  // commit because the insert assigns it.
  long long storeArticle(TestSession& s, const std::string& title, int rank = 0)
  {
    dbo::Transaction t(s);
    auto article = s.addNew<Article>();
    article.modify()->title = title;
    article.modify()->rank = rank;
    t.commit();
    return article.id();
  }

  // The titles of all articles as a fresh session reads them, in id order.
  std::vector<std::string> storedTitles()
  {
    // A new session has no objects loaded yet, so the titles come from committed rows and not from
    // copies held by the session under test.
    auto reader = newSession();
    dbo::Transaction t(*reader);
    std::vector<std::string> result;
    for (const auto& a : reader->find<Article>("order by id").resultList())
      result.push_back(a->title);
    return result;
  }
};

// Writes values chosen to break a careless conversion, then reads them through a second session so
// that they really pass through the database.
TEST_P(StorageTest, EveryFieldTypeIsStoredAndReadBackUnchanged)
{
  long long id;
  {
    dbo::Transaction t(*session);
    auto writer = session->addNew<Writer>();
    // The quotes and the question mark would upset a statement with the text pasted in, and the
    // Thai letters need more than one byte each in UTF-8.
    writer.modify()->name = "Somchai's \"quoted\" name ? with a question mark, ภาษาไทย";
    writer.modify()->level = Writer::Level::Senior;
    writer.modify()->active = false;
    // 4.125 is exact in binary, so the comparison below can ask for equality.
    writer.modify()->rating = 4.125;
    auto article = session->addNew<Article>();
    article.modify()->title = "big";
    article.modify()->rank = -7;
    // Does not fit in 32 bits, so a column or a binding that is too narrow would show.
    article.modify()->views = 5'000'000'000'123LL;
    article.modify()->writer = writer;
    t.commit();
    id = article.id();
  }
  auto reader = newSession();
  dbo::Transaction t(*reader);
  auto article = reader->load<Article>(id);
  // A row starts at version 0 when it is inserted; only later updates raise it.
  EXPECT_EQ(0, article.version());
  EXPECT_EQ(-7, article->rank);
  EXPECT_EQ(5'000'000'000'123LL, article->views);
  ASSERT_TRUE(article->writer);
  EXPECT_EQ("Somchai's \"quoted\" name ? with a question mark, ภาษาไทย", article->writer->name);
  EXPECT_EQ(Writer::Level::Senior, article->writer->level);
  EXPECT_FALSE(article->writer->active);
  EXPECT_EQ(4.125, article->writer->rating);
}

// Uses a plain dbo::Session rather than TestSession, because Event is not part of the shared model
// and is mapped here under its own table name.
TEST_P(StorageTest, DateTimesKeepTheirMillisecondsCompareInQueriesAndMayBeNull)
{
  dbo::Session events;
  events.setConnection(connect());
  events.mapClass<Event>("event");
  events.createTables();
  const auto at = Wt::WDateTime::fromMSecsSinceEpoch(1'798'000'000'123LL); // 2026, in UTC
  {
    dbo::Transaction t(events);
    for (int i = 0; i < 3; ++i) {
      auto event = events.addNew<Event>();
      event.modify()->title = Wt::WString::fromUTF8("เหตุการณ์ " + std::to_string(i));
      // One day apart: event 0 is at ...000'123, event 1 is 86'400'000 ms later and event 2 twice
      // that.
      event.modify()->happened = at.addMSecs(i * 86'400'000LL);
    }
    // The happened field is left as constructed, which is a null WDateTime and is stored as NULL.
    events.addNew<Event>().modify()->title = "undated";
  }
  dbo::Session reader;
  reader.setConnection(connect());
  reader.mapClass<Event>("event");
  dbo::Transaction t(reader);
  std::vector<std::string> found;
  // The bound is one millisecond after event 0, so event 0 drops out only if milliseconds survive
  // both storage and binding. The undated event drops out too, as a comparison with NULL is not
  // true. Events 2 and 1 remain, latest first.
  for (const auto& e : reader.find<Event>()
                           .where("happened >= ?")
                           .bind(at.addMSecs(1))
                           .orderBy("happened desc")
                           .resultList())
    found.push_back(e->title.toUTF8() + " " +
                    std::to_string(e->happened.toTimePoint().time_since_epoch() /
                                   std::chrono::milliseconds(1)));
  EXPECT_THAT(found, ElementsAre("เหตุการณ์ 2 1798172800123", "เหตุการณ์ 1 1798086400123"));
  auto undated = reader.find<Event>().where("happened is null").resultValue();
  ASSERT_TRUE(undated);
  EXPECT_EQ("undated", undated->title.toUTF8());
  EXPECT_FALSE(undated->happened.isValid());
}

// Two updates in two transactions take the version from 0 to 2. It is checked on the object in
// hand and on the row as another session reads it.
TEST_P(StorageTest, KeysAreAssignedInOrderAndEveryUpdateCountsAVersion)
{
  long long first = storeArticle(*session, "a"), second = storeArticle(*session, "b");
  EXPECT_LT(first, second);
  dbo::ptr<Article> a;
  {
    dbo::Transaction t(*session);
    a = session->load<Article>(first);
    a.modify()->rank = 1;
  }
  {
    dbo::Transaction t(*session);
    // The pointer outlives the transaction that loaded it; this change is written with the version
    // left by the previous commit.
    a.modify()->rank = 2;
  }
  EXPECT_EQ(2, a.version());
  auto reader = newSession();
  dbo::Transaction t(*reader);
  EXPECT_EQ(2, reader->load<Article>(first).version());
  EXPECT_EQ(2, reader->load<Article>(first)->rank);
}

// Both sessions load the article at version 0. The other one commits first and moves the row to
// version 1, so the later update, which still expects version 0, finds no row to change and is
// refused.
TEST_P(StorageTest, AChangeFromAnOutdatedCopyIsRefusedAndTheOtherKept)
{
  long long id = storeArticle(*session, "original");
  auto other = newSession();
  dbo::ptr<Article> mine, theirs;
  {
    dbo::Transaction t(*session);
    mine = session->load<Article>(id);
  }
  {
    dbo::Transaction t(*other);
    theirs = other->load<Article>(id);
    theirs.modify()->title = "theirs";
  }
  {
    dbo::Transaction t(*session);
    mine.modify()->title = "mine";
    EXPECT_THROW(t.commit(), dbo::StaleObjectException);
  }
  EXPECT_THAT(storedTitles(), ElementsAre("theirs"));
}

// A nested transaction shares the one database transaction of the outer, so rolling it back ends
// both.
TEST_P(StorageTest, ARolledBackNestedTransactionWritesNothingOfTheOuterOne)
{
  {
    dbo::Transaction outer(*session);
    session->addNew<Article>().modify()->title = "outer";
    {
      dbo::Transaction inner(*session);
      session->addNew<Article>().modify()->title = "inner";
      // Sends both inserts to the database, so the rollback has real rows to undo and not just
      // pending objects.
      session->flush();
      inner.rollback();
    }
    // The outer transaction must report the loss; a quiet commit would let the caller believe that
    // its article was stored.
    EXPECT_THROW(outer.commit(), dbo::Exception);
  }
  EXPECT_THAT(storedTitles(), ElementsAre());
  storeArticle(*session, "after");
  EXPECT_THAT(storedTitles(), ElementsAre("after"));
}

// The exception of the failed query leaves the block and unwinds the transaction, which takes the
// insert flushed before it along. The same session must then store an article without carrying
// over the lost one.
TEST_P(StorageTest, AFailedStatementLeavesNothingAndTheSessionGoesOn)
{
  try {
    dbo::Transaction t(*session);
    session->addNew<Article>().modify()->title = "lost";
    session->flush();
    session->query<long long>("select count(1) from no_such_table").resultValue();
    FAIL() << "a query of a missing table went through";
  } catch (const dbo::Exception& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("no_such_table"));
  }
  EXPECT_THAT(storedTitles(), ElementsAre());
  storeArticle(*session, "kept");
  EXPECT_THAT(storedTitles(), ElementsAre("kept"));
}

// Conditions from repeated where calls are joined with "and", and each bind fills the next
// question mark in order.
TEST_P(StorageTest, QueriesBindFilterOrderLimitAndCount)
{
  for (int rank : {3, 1, 4, 1, 5})
    storeArticle(*session, "r" + std::to_string(rank), rank);
  dbo::Transaction t(*session);
  std::vector<std::string> titles;
  // Ranks above 1 are 3, 4 and 5; "r4" is excluded by title, which leaves r5 and r3 in descending
  // order. The limit of 5 is more than the matches, so it cuts nothing.
  for (const auto& a : session->find<Article>()
                           .where("rank > ?")
                           .bind(1)
                           .where("title <> ?")
                           .bind("r4")
                           .orderBy("rank desc")
                           .limit(5)
                           .resultList())
    titles.push_back(a->title);
  EXPECT_THAT(titles, ElementsAre("r5", "r3"));
  EXPECT_EQ(2, session->query<long long>("select count(1) from article")
                   .where("rank = ?")
                   .bind(1)
                   .resultValue());
  // 3 + 1 + 4 + 1 + 5 = 14.
  EXPECT_EQ(14, session->query<long long>("select sum(rank) from article").resultValue());
}

// Builds an article with a remark, a reply to it and two labels, then removes only the article.
// The remarks and the join rows must go with it, while the labels stay.
TEST_P(StorageTest, RelationsOneToManyManyToManyAndCascadingDeletes)
{
  long long id;
  {
    dbo::Transaction t(*session);
    auto article = session->addNew<Article>();
    article.modify()->title = "with relations";
    auto root = session->addNew<Remark>();
    root.modify()->article = article;
    auto reply = session->addNew<Remark>();
    reply.modify()->article = article;
    reply.modify()->parent = root;
    for (const char* name : {"news", "thai"}) {
      auto label = session->addNew<Label>();
      label.modify()->name = name;
      article.modify()->labels.insert(label);
    }
    t.commit();
    id = article.id();
  }
  auto reader = newSession();
  {
    dbo::Transaction t(*reader);
    auto article = reader->load<Article>(id);
    EXPECT_EQ(2u, article->remarks.size());
    EXPECT_EQ(2u, article->labels.size());
    // The delete is written when the block ends and its transaction commits; the counts below run
    // in a new one.
    article.remove();
  }
  dbo::Transaction t(*reader);
  EXPECT_EQ(0, reader->query<long long>("select count(1) from remark").resultValue());
  EXPECT_EQ(0, reader->query<long long>("select count(1) from article_label").resultValue());
  EXPECT_EQ(2, reader->query<long long>("select count(1) from label").resultValue());
}

// Four threads add 1 to the same row 25 times each, so the final count must be 100. A lost update
// would leave it lower.
TEST_P(StorageTest, ConcurrentIncrementsThroughAPoolLoseNoneWhenRetried)
{
  long long id = storeArticle(*session, "counter");
  // The pool starts from the one connection and clones it up to four, one for each thread. It has
  // to outlive the sessions that borrow from it, which the joins below ensure.
  dbo::FixedSqlConnectionPool pool(connect(), 4);
  constexpr int kThreads = 4, kEach = 25;
  std::atomic<int> conflicts{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      // A session must not be shared between threads, so each thread has its own and only the pool
      // is common.
      TestSession s(pool);
      for (int n = 0; n < kEach; ++n) {
        // The limit keeps a thread that never succeeds from hanging the test; giving up would lose
        // an increment and show in the final count.
        for (int attempt = 0; attempt < 1000; ++attempt) {
          try {
            dbo::Transaction t(s);
            auto article = s.load<Article>(id);
            article.modify()->views += 1;
            t.commit();
            break;
          } catch (const dbo::StaleObjectException&) {
            // Another thread was first: the next attempt starts from the current row.
            ++conflicts;
          }
        }
      }
    });
  for (auto& thread : threads)
    thread.join();
  auto reader = newSession();
  dbo::Transaction t(*reader);
  EXPECT_EQ(kThreads * kEach, reader->load<Article>(id)->views) << conflicts << " conflicts";
}

// The second session maps the same classes, so its first table creation meets the existing tables
// and has to fail with a message that says so.
TEST_P(StorageTest, CreatingTablesTwiceIsRefusedNamingWhatExists)
{
  auto other = newSession();
  try {
    other->createTables();
    FAIL() << "the second creation went through";
  } catch (const dbo::Exception& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("already exists"));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, StorageTest,
                         testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

} // namespace

// The blog's busiest database work, done twice on identical database files: once through the
// mapping layer (BlogSession, ptr, queries, collections) and once with hand-written SQLite C
// API code issuing the same statements. One iteration loads the front page's ten newest
// published posts with every column and counts each one's comments, then adds a reply to the
// newest post's root comment and commits.
//
// Statement echo ("show-queries") is off in both: printing would dominate the figures.

#include "blog/model/BlogSchema.h"
#include "blog/model/BlogSession.h"
#include "blog/model/Comment.h"
#include "blog/model/Post.h"
#include "blog/model/User.h"

#include <Wt/Dbo/FixedSqlConnectionPool.h>
#include <Wt/Dbo/backend/Sqlite3.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

constexpr int postCount = 30;
// Replies only: with its root comment, each post starts with nine comment rows.
constexpr int commentsPerPost = 8;
// Fixed, because every iteration leaves one more reply on the newest published post. Both sides
// thus count over equally growing data, from 8 replies to 2008.
constexpr int iterations = 2000;

// A fresh database file with the blog's tables and content, removed afterwards.
class BenchDatabase {
public:
  BenchDatabase()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "dbo-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` then holds the real folder name.
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("cannot create a temporary folder");
    folder_ = pattern;
    auto pool = openPool();
    BlogSession session(*pool);
    BlogSchema::create(session);
    // Declared after the session and the pool, so the transaction ends before either of them is
    // destroyed.
    Wt::Dbo::Transaction t(session);
    auto author = session.addNew<User>();
    author.modify()->name = "author";
    auto start = Wt::WDateTime(Wt::WDate(2018, 1, 1), Wt::WTime(8, 0));
    for (int i = 0; i < postCount; ++i) {
      auto post = session.addNew<Post>();
      auto p = post.modify();
      // Every third post stays unpublished: of 30, 20 are published, more than the ten the query
      // takes. The last one, i = 29, is unpublished, so the front page begins with i = 28.
      p->state = i % 3 == 2 ? Post::Unpublished : Post::Published;
      // One day apart, so ordering by date is unambiguous: i = 28 falls on 29 January 2018 at
      // 8:00.
      p->date = start.addSecs(i * 86400LL);
      p->title = "Post number " + std::to_string(i);
      p->briefSrc = p->briefHtml = "A brief of a few words for post " + std::to_string(i);
      p->bodySrc = p->bodyHtml = std::string(600, 'x');
      p->author = author;
      // The root has no parent, which is how the raw query finds it, and the raw comment count
      // leaves it out by subtracting one.
      auto root = session.addNew<Comment>();
      root.modify()->post = post;
      for (int c = 0; c < commentsPerPost; ++c) {
        auto comment = session.addNew<Comment>();
        comment.modify()->post = post;
        comment.modify()->parent = root;
        comment.modify()->date = p->date.addSecs(60 * c);
        comment.modify()->updateText("A comment\nwith two lines");
      }
    }
  }

  ~BenchDatabase()
  {
    // The overload with an error code reports a failed removal without throwing from the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string file() const { return (folder_ / "blog.db").string(); }

  // As BlogSession::openConnectionPool, without the statement echo.
  std::unique_ptr<Wt::Dbo::SqlConnectionPool> openPool() const
  {
    auto connection = std::make_unique<Wt::Dbo::backend::Sqlite3>(file());
    // RawStatements binds dates as Julian day numbers itself, so this storage must stay the same
    // or the two sides would write different forms.
    connection->setDateTimeStorage(Wt::Dbo::SqlDateTimeType::DateTime,
                                   Wt::Dbo::DateTimeStorage::JulianDaysAsReal);
    return std::make_unique<Wt::Dbo::FixedSqlConnectionPool>(std::move(connection), 10);
  }

private:
  std::filesystem::path folder_;
};

// The front page's work through the mapping layer, on a session of its own.
class MappedStatements {
public:
  explicit MappedStatements(const BenchDatabase& db) : pool_(db.openPool()), session_(*pool_) {}

  std::size_t run()
  {
    std::size_t checksum = 0;
    Wt::Dbo::Transaction t(session_);
    Wt::Dbo::collection<Wt::Dbo::ptr<Post>> posts =
        session_.find<Post>("where state = ? order by date desc limit 10").bind(Post::Published);
    // Rows arrive newest first, so the first one is kept. The code after the loop relies on at
    // least one published post.
    Wt::Dbo::ptr<Post> newest;
    for (const auto& post : posts) {
      checksum += post->title.toUTF8().size() + post->commentCountText().size();
      if (!newest)
        newest = post;
    }
    auto root = newest->threadRoot();
    auto reply = session_.addNew<Comment>();
    reply.modify()->post = newest;
    reply.modify()->parent = root;
    reply.modify()->date = Wt::WDateTime::currentDateTime();
    reply.modify()->textSource = reply.modify()->textHtml = "A new reply";
    // The commit also writes out pending changes, so the reply's insert falls within the measured
    // work.
    t.commit();
    return checksum;
  }

private:
  // Must stay declared before `session_`, which is built on the pool and has to be destroyed
  // first.
  std::unique_ptr<Wt::Dbo::SqlConnectionPool> pool_;
  BlogSession session_;
};

// Hand-written SQLite code doing the same work with the same statements, prepared once.
class RawStatements {
public:
  explicit RawStatements(const BenchDatabase& db)
  {
    // Opened without SQLite's connection mutex, so only one thread at a time may use this object.
    check(sqlite3_open_v2(db.file().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                          nullptr));
    sqlite3_busy_timeout(db_, 30000);
    // Foreign key enforcement is set per connection and cannot be changed inside a transaction, so
    // it comes before `run` begins one.
    exec("pragma foreign_keys = on");
    exec("pragma journal_mode = wal");
    // With a write-ahead log this level syncs at checkpoints instead of at every commit, which
    // keeps disk waits from weighing on each iteration.
    exec("pragma synchronous = normal");
    // `run` reads these columns by position, from 0 for the id to 9 for the author. A change to
    // the list must be matched there, as must the order of the insert's parameters.
    posts_ = prepare("select \"id\", \"version\", \"state\", \"date\", \"title\", \"brief_src\", "
                     "\"brief_html\", \"body_src\", \"body_html\", \"author_id\" from \"post\" "
                     "where state = ? order by date desc limit 10");
    count_ = prepare("select count(1) from \"comment\" where (\"post_id\" = ?)");
    root_ = prepare("select \"id\", \"version\", \"date\", \"text_source\", \"text_html\", "
                    "\"post_id\", \"author_id\", \"parent_id\" from \"comment\" where "
                    "(post_id = ?) and (parent_id is null)");
    insert_ = prepare("insert into \"comment\" (\"version\", \"date\", \"text_source\", "
                      "\"text_html\", \"post_id\", \"author_id\", \"parent_id\") values (?, ?, ?, "
                      "?, ?, ?, ?)");
  }

  ~RawStatements()
  {
    // Statements go before the connection, since sqlite3_close refuses while any remain.
    // Finalizing a null pointer does nothing.
    for (auto* s : {posts_, count_, root_, insert_})
      sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  std::size_t run()
  {
    // Holds all ten selected columns although only the id and title are used later, so that this
    // side also pays for loading them.
    struct PostRow {
      long long id;
      int version, state;
      double date;
      std::string title, briefSrc, briefHtml, bodySrc, bodyHtml;
      long long authorId;
    };
    std::size_t checksum = 0;
    // Takes the write lock at the start, so the later insert need not upgrade a read transaction,
    // which could fail if another connection had written meanwhile.
    exec("begin immediate");
    // Parameters are numbered from 1, result columns from 0.
    sqlite3_bind_int(posts_, 1, 1);
    std::vector<PostRow> rows;
    while (sqlite3_step(posts_) == SQLITE_ROW) {
      // SQLite's text pointer is valid only until the next step or reset, hence the copy.
      auto text = [&](int c) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(posts_, c)),
                           sqlite3_column_bytes(posts_, c));
      };
      rows.push_back({sqlite3_column_int64(posts_, 0), sqlite3_column_int(posts_, 1),
                      sqlite3_column_int(posts_, 2), sqlite3_column_double(posts_, 3), text(4),
                      text(5), text(6), text(7), text(8), sqlite3_column_int64(posts_, 9)});
    }
    // A stepped statement must be reset before it can be bound again in the next iteration; its
    // compiled form is kept.
    sqlite3_reset(posts_);
    for (const auto& row : rows) {
      sqlite3_bind_int64(count_, 1, row.id);
      sqlite3_step(count_);
      // Leaves out the root comment: nine rows give "8 comments", two give "1 comment".
      long long n = sqlite3_column_int64(count_, 0) - 1;
      sqlite3_reset(count_);
      std::string text = n == 1 ? "1 comment" : std::to_string(n) + " comments";
      checksum += row.title.size() + text.size();
    }
    long long newest = rows.front().id;
    sqlite3_bind_int64(root_, 1, newest);
    long long rootId = sqlite3_step(root_) == SQLITE_ROW ? sqlite3_column_int64(root_, 0) : -1;
    sqlite3_reset(root_);
    // Converts Unix time to a Julian day number: the epoch is 2440587.5 and a day has 86400
    // seconds, so 43200 seconds after the epoch gives 2440588.0.
    double now =
        2440587.5 +
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() /
            86400.0;
    sqlite3_bind_int(insert_, 1, 0);
    sqlite3_bind_double(insert_, 2, now);
    sqlite3_bind_text(insert_, 3, "A new reply", -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert_, 4, "A new reply", -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert_, 5, newest);
    sqlite3_bind_null(insert_, 6);
    sqlite3_bind_int64(insert_, 7, rootId);
    if (sqlite3_step(insert_) != SQLITE_DONE)
      throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_reset(insert_);
    exec("commit");
    return checksum;
  }

private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt *posts_ = nullptr, *count_ = nullptr, *root_ = nullptr, *insert_ = nullptr;

  void check(int result)
  {
    // A failed open may leave no handle at all; then only the general text for the result code is
    // available.
    if (result != SQLITE_OK)
      throw std::runtime_error(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result));
  }
  void exec(const char* sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }
  sqlite3_stmt* prepare(const char* sql)
  {
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr));
    return statement;
  }
};

// `Statements` needs a constructor taking a BenchDatabase and a `run` that returns a checksum.
// Setup stays outside the timed loop, and `db` comes first so that its folder is removed only
// after the connections are closed.
template <class Statements> void frontPage(benchmark::State& state)
{
  BenchDatabase db;
  Statements statements(db);
  std::size_t checksum = 0;
  for (auto _ : state)
    checksum += statements.run();
  benchmark::DoNotOptimize(checksum);
}

// Both sides in one loop, each on its own database, timed separately: other load on the
// machine slows both alike, so their ratio holds steady where the separate runs above vary.
void frontPageSideBySide(benchmark::State& state)
{
  BenchDatabase mappedDb, rawDb;
  MappedStatements mapped(mappedDb);
  RawStatements raw(rawDb);
  std::chrono::steady_clock::duration mappedTime{}, rawTime{};
  std::size_t checksum = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    checksum += mapped.run();
    // One clock reading ends the mapped part and starts the raw part, so no time is lost or
    // counted twice between them.
    auto middle = std::chrono::steady_clock::now();
    checksum += raw.run();
    rawTime += std::chrono::steady_clock::now() - middle;
    mappedTime += middle - start;
  }
  benchmark::DoNotOptimize(checksum);
  // Averages in microseconds: a total of 600 ms over 2000 iterations gives 300.
  auto perIteration = [&](std::chrono::steady_clock::duration total) {
    return std::chrono::duration<double, std::micro>(total).count() /
           static_cast<double>(state.iterations());
  };
  state.counters["mapping_us"] = perIteration(mappedTime);
  state.counters["sqlite_api_us"] = perIteration(rawTime);
  // Above 1 the mapping is slower: 300 against 200 microseconds gives 1.5.
  state.counters["mapping/sqlite_api"] = perIteration(mappedTime) / perIteration(rawTime);
}

BENCHMARK_TEMPLATE(frontPage, MappedStatements)
    ->Name("frontPageThroughMapping")
    ->Iterations(iterations)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(frontPage, RawStatements)
    ->Name("frontPageThroughSqliteApi")
    ->Iterations(iterations)
    ->Unit(benchmark::kMicrosecond);
// The library's own time for this benchmark covers both halves together; the counters hold the
// split.
BENCHMARK(frontPageSideBySide)->Iterations(iterations)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

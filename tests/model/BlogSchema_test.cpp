/*
 * Checks the blog's database schema by comparing what SQLite's and PostgreSQL's own catalogues
 * report with tables of expected text. One group of tests looks at a newly made schema and its
 * uniqueness rules. Another strips a new database down to an older shape, runs
 * BlogSession::prepareDatabase on it, and compares both the catalogue and the exact log text.
 * Preparing is run a second time there, because a later start must either change nothing or finish
 * what duplicate accounts held back. The last tests cover the settings of the connection pool and
 * its failure to open.
 */
#include "blog/model/BlogSchema.h"
#include "blog/model/BlogSession.h"

#include "support/TemporaryBlog.h"
#include "support/TestPostgresServer.h"

#include <Wt/Auth/Identity.h>
#include <Wt/Dbo/FixedSqlConnectionPool.h>
#include <Wt/Dbo/backend/Postgres.h>
#include <Wt/Dbo/backend/Sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::UnorderedElementsAreArray;

namespace {

struct TableCase {
  std::string table;
  std::vector<std::string> columns;     // name|type|notnull|pk
  std::vector<std::string> foreignKeys; // from|table|to|on_delete, last declared first
};

// Column order counts, since a new schema is compared element by element. The position of "token"
// counts too: the upgrade test takes it as blogTables[3].
const std::vector<TableCase> blogTables = {
    {"comment",
     {"id|integer|0|1", "version|integer|1|0", "date|real|0|0", "text_source|text|1|0",
      "text_html|text|1|0", "post_id|bigint|0|0", "author_id|bigint|0|0", "parent_id|bigint|0|0"},
     {"parent_id|comment|id|CASCADE", "author_id|user|id|NO ACTION", "post_id|post|id|CASCADE"}},
    {"post",
     {"id|integer|0|1", "version|integer|1|0", "state|integer|1|0", "date|real|0|0",
      "title|text|1|0", "brief_src|text|1|0", "brief_html|text|1|0", "body_src|text|1|0",
      "body_html|text|1|0", "author_id|bigint|0|0"},
     {"author_id|user|id|NO ACTION"}},
    {"tag", {"id|integer|0|1", "version|integer|1|0", "name|text|1|0"}, {}},
    {"token",
     {"id|integer|0|1", "version|integer|1|0", "value|text|1|0", "expires|real|0|0",
      "original_expires|real|0|0", "user_id|bigint|0|0"},
     {"user_id|user|id|NO ACTION"}},
    {"user",
     {"id|integer|0|1", "version|integer|1|0", "name|text|1|0", "password|text|1|0",
      "password_method|text|1|0", "password_salt|text|1|0", "role|integer|1|0",
      "failed_login_attempts|integer|1|0", "last_login_attempt|real|0|0", "oauth_id|text|1|0",
      "oauth_provider|text|1|0"},
     {}},
    {"post_tag",
     {"post_id|bigint|1|1", "tag_id|bigint|1|2"},
     {"tag_id|tag|id|CASCADE", "post_id|post|id|CASCADE"}},
};

// Every index made by the schema: name|table|unique|partial|columns.
const std::vector<std::string> blogIndexes = {
    "comment_parent|comment|0|0|parent_id",
    "comment_post_parent|comment|0|0|post_id,parent_id",
    "post_state_date|post|0|0|state,date",
    "post_tag_post|post_tag|0|0|post_id",
    "post_tag_tag|post_tag|0|0|tag_id",
    "token_user_expires|token|0|0|user_id,expires",
    "token_value|token|0|0|value",
    "user_name|user|1|1|name",
    "user_oauth_identity|user|1|1|oauth_provider,oauth_id",
};

// The indexes in the same form and name order as blogIndexes, so the two compare directly. Origin
// 'c' keeps only those made by CREATE INDEX, leaving out the ones SQLite makes itself for keys
// such as post_tag's. The inner select sorts by seqno because column order matters in an index:
// "state,date" is not "date,state".
std::vector<std::string> indexes(const TemporaryBlog& db)
{
  return db.rows("select i.name, t.name, i.\"unique\", i.partial, (select group_concat(name, ',') "
                 "from (select name from pragma_index_info(i.name) order by seqno)) from "
                 "sqlite_master t, pragma_index_list(t.name) i where t.type = 'table' and "
                 "i.origin = 'c' order by i.name");
}

// A database file as the versions before the indexes left it: the blog's tables (tokens
// without the expiry of replaced ones), an administrator, and none of the indexes beyond the
// join table's.
void makeOld(TemporaryBlog& db)
{
  // Seven of the nine indexes go; post_tag_post and post_tag_tag stay.
  for (const char* index :
       {"comment_parent", "comment_post_parent", "post_state_date", "token_user_expires",
        "token_value", "user_name", "user_oauth_identity"})
    db.rows(std::string("drop index \"") + index + "\"");
  db.rows("alter table token drop column original_expires");
  // In an empty user table this row gets id 1, so accounts added afterwards count from 2. Tests
  // that name ids rely on it.
  db.rows("insert into \"user\" (version, name, password, password_method, password_salt, "
          "role, failed_login_attempts, oauth_id, oauth_provider) values "
          "(0, 'admin', '', '', '', 1, 0, '', '')");
}

// Adds an account with role 0, where makeOld's administrator has 1. The texts are pasted into the
// SQL as they are, so they must not hold a single quote. A statement refused by a unique index
// surfaces as std::runtime_error.
void addAccount(TemporaryBlog& db, const std::string& name, const std::string& provider = "",
                const std::string& identity = "")
{
  db.rows("insert into \"user\" (version, name, password, password_method, password_salt, "
          "role, failed_login_attempts, oauth_id, oauth_provider) values (0, '" +
          name + "', '', '', '', 0, 0, '" + identity + "', '" + provider + "')");
}

TEST(BlogSchemaTest, CreateTablesMakesTheBlogSchema)
{
  TemporaryBlog db{TemporaryBlog::WithTables{}};
  // Rows of sqlite_master come in order of creation when sorted by rowid. The name filter hides
  // SQLite's own tables, such as the sqlite_sequence that autoincrement brings along.
  EXPECT_THAT(db.rows("select name from sqlite_master where type = 'table' and name not like "
                      "'sqlite_%' order by rowid"),
              ElementsAre("tag", "user", "post", "comment", "token", "post_tag"))
      << "each table after those it refers to";
  for (const auto& expected : blogTables) {
    SCOPED_TRACE(expected.table);
    // "notnull" is quoted because it is an SQL keyword, as are "from", "table" and "to" in the
    // query below.
    EXPECT_THAT(db.rows("select name, lower(type), \"notnull\", pk from pragma_table_info('" +
                        expected.table + "')"),
                ElementsAreArray(expected.columns));
    EXPECT_THAT(db.rows("select \"from\", \"table\", \"to\", on_delete from "
                        "pragma_foreign_key_list('" +
                        expected.table + "') order by id"),
                ElementsAreArray(expected.foreignKeys));
  }
  EXPECT_THAT(indexes(db), ElementsAreArray(blogIndexes));
  EXPECT_EQ("1", db.value("select count(*) from sqlite_master where name = 'comment' and sql "
                          "like '%\"id\" integer primary key autoincrement%'"));
}

std::vector<std::string> tokenColumns(const TemporaryBlog& db)
{
  return db.rows("select name, lower(type), \"notnull\", pk from pragma_table_info('token')");
}

TEST(BlogSchemaTest, AnOldDatabaseGainsTheIndexesAndColumnsAtStart)
{
  TemporaryBlog db{TemporaryBlog::WithTables{}};
  makeOld(db);
  // Entries 3 and 4 are the join table's two indexes. Asserting the old state first makes sure
  // that what is found later was added by prepareDatabase.
  ASSERT_THAT(indexes(db), ElementsAre(blogIndexes[3], blogIndexes[4]));
  ASSERT_EQ(tokenColumns(db).size(), 5u);

  std::ostringstream log;
  BlogSession::prepareDatabase(db.pool(), log);

  EXPECT_EQ(log.str(), "Using existing database\n");
  EXPECT_THAT(indexes(db), ElementsAreArray(blogIndexes));
  // Compared in any order, since SQLite appends an added column at the end: original_expires now
  // follows user_id, while a new table has it before.
  EXPECT_THAT(tokenColumns(db), UnorderedElementsAreArray(blogTables[3].columns));
  EXPECT_EQ(db.value("select name from \"user\""), "admin");

  std::ostringstream again;
  BlogSession::prepareDatabase(db.pool(), again);
  EXPECT_EQ(again.str(), "Using existing database\n") << "nothing is added twice";
}

TEST(BlogSchemaTest, AnOldPostgresDatabaseGainsTheTokenColumnAtStart)
{
  if (!TestPostgresServer::available())
    GTEST_SKIP() << TestPostgresServer::missingMessage();
  const std::string database = TestPostgresServer::shared().createDatabase();
  auto pool = BlogSession::openPostgresConnectionPool(database);
  {
    // The session is confined to this block so that it is gone before another connection alters
    // the table. PostgreSQL needs an exclusive lock for that and would wait for a transaction
    // still open here.
    BlogSession session(*pool);
    BlogSchema::create(session);
  }
  Wt::Dbo::backend::Postgres other(database);
  other.executeSql("alter table token drop column original_expires");
  // All columns of token as one text, sorted by name so that the place of an added column doesn't
  // matter.
  const auto columns = [&] {
    Wt::Dbo::ScopedStatement statement(other,
                                       "select string_agg(column_name || ' ' || data_type, ', ' "
                                       "order by column_name) from information_schema.columns "
                                       "where table_name = 'token'");
    statement->execute();
    std::string result;
    EXPECT_TRUE(statement->nextRow() && statement->getResult(0, &result));
    return result;
  };
  ASSERT_EQ(columns().find("original_expires"), std::string::npos);

  // The first start adds the column, the second finds it present; both must log the same single
  // line and leave the same columns.
  for (int start = 1; start <= 2; ++start) {
    std::ostringstream log;
    BlogSession::prepareDatabase(*pool, log);
    EXPECT_EQ(log.str(), "Using existing database\n") << "start " << start;
    EXPECT_EQ(columns(), "expires timestamp without time zone, id bigint, original_expires "
                         "timestamp without time zone, user_id bigint, value text, version "
                         "integer");
  }
}

// The unique indexes are partial, so blank names and blank identities may repeat. Names differ by
// case ("Bob" beside "bob"), and an identity is the pair of provider and id, so "1" may exist at
// both google and facebook. Five accounts plus the last one make 6; the two refused ones leave no
// row.
TEST(BlogSchemaTest, NamesAndIdentitiesAreUniqueButAccountsWithoutThemAreNot)
{
  TemporaryBlog db{TemporaryBlog::WithTables{}};
  addAccount(db, "bob");
  addAccount(db, "", "google", "1");
  addAccount(db, "", "google", "2");
  addAccount(db, "");
  addAccount(db, "");

  EXPECT_THROW(addAccount(db, "bob"), std::runtime_error);
  EXPECT_THROW(addAccount(db, "", "google", "1"), std::runtime_error);
  EXPECT_NO_THROW(addAccount(db, "Bob", "facebook", "1"));
  EXPECT_EQ(db.value("select count(*) from \"user\""), "6");
}

TEST(BlogSchemaTest, DuplicatesFromBeforeAreNamedOnceAndTheOldestAccountLogsIn)
{
  TemporaryBlog db{TemporaryBlog::WithTables{}};
  makeOld(db);
  addAccount(db, "bob");
  addAccount(db, "carol", "google", "7");
  addAccount(db, "bob");
  // The log shows this line break as "?", so a name cannot split the message over two lines.
  addAccount(db, "line\nbreak");
  addAccount(db, "line\nbreak");
  addAccount(db, "dave", "google", "7");

  std::ostringstream log;
  BlogSession::prepareDatabase(db.pool(), log);

  EXPECT_EQ(log.str(),
            "Using existing database\n"
            "The blog has more than one account named \"bob\", \"line?break\": logging in as "
            "one of them reaches the oldest of its accounts; rename the others, and the next "
            "start makes login names unique.\n"
            "The blog has more than one account with the OAuth identity \"google 7\": logging "
            "in with one of them reaches the oldest of its accounts; clear it in the others, and "
            "the next start makes OAuth identities unique.\n");
  // The lookup indexes are made all the same.
  EXPECT_THAT(indexes(db), ElementsAreArray(blogIndexes.begin(), blogIndexes.end() - 2));

  BlogSession session(db.pool());
  BlogUserDatabase& users = session.userDatabase();
  // After the administrator with id 1, the accounts are bob 2, carol 3, bob 4, the two with a line
  // break 5 and 6, and dave 7. The lower id wins: 2 over 4 for the name, 3 over 7 for the
  // identity.
  EXPECT_EQ(users.findWithIdentity(Wt::Auth::Identity::LoginName, "bob").id(), "2");
  EXPECT_EQ(users.findWithIdentity("google", "7").id(), "3");
  // Dave shares only his identity with carol, so his own name still finds him.
  EXPECT_EQ(users.findWithIdentity(Wt::Auth::Identity::LoginName, "dave").id(), "7");

  // Once the duplicates are gone, the next start makes names and identities unique.
  db.rows("update \"user\" set name = 'robert' where id = 4");
  // Changing one of each pair is enough: account 6 keeps the old name alone.
  db.rows("update \"user\" set name = 'line break' where id = 5");
  db.rows("update \"user\" set oauth_provider = '', oauth_id = '' where id = 7");
  std::ostringstream again;
  BlogSession::prepareDatabase(db.pool(), again);
  EXPECT_EQ(again.str(), "Using existing database\n");
  EXPECT_THAT(indexes(db), ElementsAreArray(blogIndexes));
}

TEST(BlogSchemaTest, ConnectionPoolEchoesQueriesAndStoresJulianDays)
{
  TemporaryBlog db{TemporaryBlog::WithTables{}};
  auto pool = BlogSession::openConnectionPool(db.databaseFile().string());
  auto* fixed = dynamic_cast<Wt::Dbo::FixedSqlConnectionPool*>(pool.get());
  ASSERT_NE(nullptr, fixed);
  EXPECT_EQ(10, fixed->size());
  auto connection = pool->getConnection();
  auto* sqlite = dynamic_cast<Wt::Dbo::backend::Sqlite3*>(connection.get());
  ASSERT_NE(nullptr, sqlite);
  EXPECT_EQ("true", sqlite->property("show-queries"));
  // Matches the date columns above, which are declared as real.
  EXPECT_EQ(Wt::Dbo::DateTimeStorage::JulianDaysAsReal,
            sqlite->dateTimeStorage(Wt::Dbo::SqlDateTimeType::DateTime));
  // The connection was moved out of the pool, so it is handed back before the pool goes away.
  pool->returnConnection(std::move(connection));
}

TEST(BlogSchemaTest, OpeningAnUnwritablePathThrows)
{
  // SQLite can create a missing file but not a missing folder, so opening fails at once.
  EXPECT_THROW(BlogSession::openConnectionPool("/nonexistent-folder/blog.db"), Wt::Dbo::Exception);
}

} // namespace

#include "blog/model/BlogSession.h"

#include "support/TemporaryBlog.h"

#include <Wt/Dbo/FixedSqlConnectionPool.h>
#include <Wt/Dbo/backend/Sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

struct TableCase {
  std::string table;
  std::vector<std::string> columns;     // name|type|notnull|pk
  std::vector<std::string> foreignKeys; // from|table|to|on_delete, last declared first
};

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
      "user_id|bigint|0|0"},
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

TEST(BlogSchemaTest, CreateTablesMakesTheBlogSchema)
{
  TemporaryBlog db{TemporaryBlog::WithTables{}};
  EXPECT_THAT(db.rows("select name from sqlite_master where type = 'table' and name not like "
                      "'sqlite_%' order by rowid"),
              ElementsAre("comment", "post", "tag", "token", "user", "post_tag"));
  for (const auto& expected : blogTables) {
    SCOPED_TRACE(expected.table);
    EXPECT_THAT(db.rows("select name, lower(type), \"notnull\", pk from pragma_table_info('" +
                        expected.table + "')"),
                ElementsAreArray(expected.columns));
    EXPECT_THAT(db.rows("select \"from\", \"table\", \"to\", on_delete from "
                        "pragma_foreign_key_list('" +
                        expected.table + "') order by id"),
                ElementsAreArray(expected.foreignKeys));
  }
  EXPECT_THAT(db.rows("select name from sqlite_master where type = 'index' and sql is not null "
                      "order by name"),
              ElementsAre("post_tag_post", "post_tag_tag"));
  EXPECT_EQ("1", db.value("select count(*) from sqlite_master where name = 'comment' and sql "
                          "like '%\"id\" integer primary key autoincrement%'"));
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
  EXPECT_EQ(Wt::Dbo::DateTimeStorage::JulianDaysAsReal,
            sqlite->dateTimeStorage(Wt::Dbo::SqlDateTimeType::DateTime));
  pool->returnConnection(std::move(connection));
}

TEST(BlogSchemaTest, OpeningAnUnwritablePathThrows)
{
  EXPECT_THROW(BlogSession::openConnectionPool("/nonexistent-folder/blog.db"), Wt::Dbo::Exception);
}

} // namespace

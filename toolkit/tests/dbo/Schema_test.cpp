#include <Wt/Dbo/Session.h>

#include "LoggedStatements.h"
#include "TemporaryDatabase.h"
#include "TestModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

struct TableCase {
  std::string table;
  std::vector<std::string> columns;     // pragma table_info: cid|name|type|notnull|default|pk
  std::vector<std::string> foreignKeys; // pragma foreign_key_list: table|from|to|on_delete
};

// Values in a row are joined by "|". For example "4|article_id|bigint|0|NULL|0" is column 4, may
// be null, has no default and is not in the primary key. In article_label the last numbers, 1 and
// 2, are the positions within a key of two columns.
const std::vector<TableCase> expectedTables = {
    {"remark",
     {"0|id|integer|0|NULL|1", "1|version|integer|1|NULL|0", "2|text|text|1|NULL|0",
      "3|position|integer|1|NULL|0", "4|article_id|bigint|0|NULL|0", "5|parent_id|bigint|0|NULL|0"},
     {"remark|parent_id|id|CASCADE", "article|article_id|id|CASCADE"}},
    {"article",
     {"0|id|integer|0|NULL|1", "1|version|integer|1|NULL|0", "2|title|text|1|NULL|0",
      "3|rank|integer|1|NULL|0", "4|views|bigint|1|NULL|0", "5|writer_id|bigint|0|NULL|0"},
     {"writer|writer_id|id|NO ACTION"}},
    {"label", {"0|id|integer|0|NULL|1", "1|version|integer|1|NULL|0", "2|name|text|1|NULL|0"}, {}},
    {"writer",
     {"0|id|integer|0|NULL|1", "1|version|integer|1|NULL|0", "2|name|text|1|NULL|0",
      "3|level|integer|1|NULL|0", "4|active|boolean|1|NULL|0",
      "5|rating|double precision|1|NULL|0"},
     {}},
    {"article_label",
     {"0|article_id|bigint|1|NULL|1", "1|label_id|bigint|1|NULL|2"},
     {"label|label_id|id|CASCADE", "article|article_id|id|CASCADE"}},
};

// Each test starts with an empty database and creates the tables itself.
class SchemaTest : public testing::Test {
protected:
  TemporaryDatabase db;
  TestSession session{db.file()};
};

TEST_F(SchemaTest, CreatesEveryTableWithItsColumnsAndKeys)
{
  session.createTables();

  // The rowid order of sqlite_master is the order of creation. The name filter leaves out SQLite's
  // internal tables, such as the one it keeps for autoincrement.
  EXPECT_THAT(db.rows("select name from sqlite_master where type = 'table' and name not like "
                      "'sqlite_%' order by rowid"),
              ElementsAre("label", "writer", "article", "remark", "article_label"))
      << "a table comes after the tables it refers to";
  for (const auto& expected : expectedTables) {
    SCOPED_TRACE(expected.table);
    // The type is lowered so that its case does not matter, and notnull is quoted because it is an
    // SQL keyword.
    EXPECT_THAT(db.rows("select cid, name, lower(type), \"notnull\", dflt_value, pk from "
                        "pragma_table_info('" +
                        expected.table + "')"),
                ElementsAreArray(expected.columns));
    EXPECT_THAT(db.rows("select \"table\", \"from\", \"to\", on_delete from "
                        "pragma_foreign_key_list('" +
                        expected.table + "') order by id"),
                ElementsAreArray(expected.foreignKeys));
  }
  // Indexes that SQLite makes by itself for a primary key have no SQL text, so this condition
  // leaves only the declared ones.
  EXPECT_THAT(db.rows("select name from sqlite_master where type = 'index' and tbl_name = "
                      "'article_label' and sql is not null order by name"),
              ElementsAre("article_label_article", "article_label_label"));
}

TEST_F(SchemaTest, ForeignKeysAreDeferredAndAutoincrementIsDeclared)
{
  session.createTables();

  std::string remark = db.value("select sql from sqlite_master where name = 'remark'");
  EXPECT_THAT(remark, HasSubstr("\"id\" integer primary key autoincrement"));
  EXPECT_THAT(remark, HasSubstr("constraint \"fk_remark_parent\" foreign key (\"parent_id\") "
                                "references \"remark\" (\"id\") on delete cascade deferrable "
                                "initially deferred"));
}

TEST_F(SchemaTest, CreatingExistingTablesThrowsWithoutTheWriteLockAndChangesNothing)
{
  session.createTables();
  // A snapshot of the whole schema as one string, compared again at the end.
  std::string before = db.value("select group_concat(sql, ';') from sqlite_master");
  // The session gets a new connection that echoes its statements; `writer` does not echo, so its
  // insert stays out of the log.
  auto echoing = std::make_unique<dbo::backend::Sqlite3>(db.file().string());
  echoing->setProperty("show-queries", "true");
  session.setConnection(std::move(echoing));
  // Another connection holds the write lock all along: a check that needed it would wait for
  // it and fail with "database is locked" instead.
  dbo::backend::Sqlite3 writer(db.file().string());
  writer.startTransaction();
  writer.executeSql("insert into label (version, name) values (0, 'held')");

  // Must exist before createTables() runs, because it captures only what is logged after its
  // construction.
  LoggedStatements logged;
  EXPECT_THAT([&] { session.createTables(); },
              testing::ThrowsMessage<dbo::Exception>(HasSubstr("table \"label\" already exists")));
  std::string echoed = logged.text();
  writer.rollbackTransaction();

  // Shows that the capture worked; on an empty log the two negative checks below would pass
  // without proving anything.
  EXPECT_THAT(echoed, HasSubstr("from sqlite_master"));
  EXPECT_THAT(echoed, testing::Not(HasSubstr("create table")));
  // "begin immediate" asks for the write lock at once, which the check for existing tables must
  // not do.
  EXPECT_THAT(echoed, testing::Not(HasSubstr("begin immediate")));
  EXPECT_EQ(before, db.value("select group_concat(sql, ';') from sqlite_master"));
}

TEST_F(SchemaTest, UnmappedClassIsNamedInTheError)
{
  dbo::Session bare;
  bare.setConnection(std::make_unique<dbo::backend::Sqlite3>(db.file().string()));
  // Article refers to other classes, and none of them is mapped in this session, so its tables
  // cannot be worked out.
  bare.mapClass<Article>("article");

  EXPECT_THAT([&] { bare.createTables(); },
              testing::ThrowsMessage<dbo::Exception>(HasSubstr("is not mapped")));
}

} // namespace

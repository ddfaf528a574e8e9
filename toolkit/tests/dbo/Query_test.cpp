/*
 * Checks how queries are put together from SQL text, added conditions, bound values, order, limit
 * and offset, and how their results are read. The tests share a small set of writers and articles
 * stored by the fixture, and run inside a transaction. The largest test walks a table of cases
 * that build a query and name the titles expected in order; the others cover single values,
 * missing or multiple rows, pending changes and rejected SQL.
 */
#include <Wt/Dbo/Query.h>

#include "TemporaryDatabase.h"
#include "TestModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

// Six articles with ranks 1 to 6 and titles "t1" to "t6". Odd ranks belong to alice and even ones
// to bob, the only senior writer. The database is declared before the session, and the session
// before the pointers, so they are destroyed in the reverse order.
class QueryTest : public testing::Test {
protected:
  TemporaryDatabase db;
  TestSession session{db.file()};
  dbo::ptr<Writer> alice, bob;

  void SetUp() override
  {
    session.createTables();
    dbo::Transaction t(session);
    alice = session.addNew<Writer>();
    alice.modify()->name = "alice";
    bob = session.addNew<Writer>();
    bob.modify()->name = "bob";
    bob.modify()->level = Writer::Level::Senior;
    for (int rank = 1; rank <= 6; ++rank) {
      auto article = session.addNew<Article>();
      article.modify()->title = "t" + std::to_string(rank);
      article.modify()->rank = rank;
      article.modify()->writer = rank % 2 ? alice : bob;
    }
    t.commit();
  }

  static std::vector<std::string> titles(const dbo::collection<dbo::ptr<Article>>& articles)
  {
    std::vector<std::string> result;
    for (const auto& a : articles)
      result.push_back(a->title);
    return result;
  }
};

TEST_F(QueryTest, ConditionsOrderLimitAndOffset)
{
  // A case holds a function and not a finished query, because the query needs the session and is
  // built inside the loop's transaction.
  struct Case {
    std::string name;
    std::function<dbo::Query<dbo::ptr<Article>>(dbo::Session&)> query;
    std::vector<std::string> titles;
  };
  const std::vector<Case> cases = {
      {"where in find",
       [](dbo::Session& s) {
         // Ranks 6, 5 and 4 pass the condition and the limit keeps the first two.
         return s.find<Article>("where rank > ? order by rank desc limit 2").bind(3);
       },
       {"t6", "t5"}},
      {"where conditions",
       [](dbo::Session& s) {
         // Conditions from separate calls are joined with "and", and values fill the placeholders
         // in the order they are bound: 2 <= rank < 4.
         return s.find<Article>()
             .where("rank >= ?")
             .bind(2)
             .where("rank < ?")
             .bind(4)
             .orderBy("rank");
       },
       {"t2", "t3"}},
      {"limit and offset",
       [](dbo::Session& s) { return s.find<Article>().orderBy("rank").limit(2).offset(3); },
       {"t4", "t5"}},
      {"offset only",
       [](dbo::Session& s) { return s.find<Article>().orderBy("rank").offset(4); },
       {"t5", "t6"}},
      {"bound enumeration and ptr",
       [this](dbo::Session& s) {
         // Binding a ptr compares with the id of its object. Alice wrote t1, t3 and t5, and the
         // second half of the condition adds t6.
         return s.find<Article>()
             .where("writer_id = ? or rank = ?")
             .bind(alice)
             .bind(6)
             .orderBy("rank");
       },
       {"t1", "t3", "t5", "t6"}},
      {"select alias with join",
       [](dbo::Session& s) {
         // Selecting the bare alias yields whole articles, while the joined table serves only the
         // condition.
         return s
             .query<dbo::ptr<Article>>(
                 "select a from article a join writer w on a.writer_id = w.id")
             .where("w.level = ?")
             .bind(Writer::Level::Senior)
             .orderBy("a.rank desc");
       },
       {"t6", "t4", "t2"}},
      {"select alias with where",
       [](dbo::Session& s) {
         // The base text already ends in a condition, so the added one must extend it; only rank 2
         // lies between 1 and 3.
         return s.query<dbo::ptr<Article>>("select a from article a where a.rank < ?")
             .bind(3)
             .where("a.rank > ?")
             .bind(1);
       },
       {"t2"}},
      {"where after an order in find",
       [](dbo::Session& s) {
         // The added condition must go before the order and limit of the base text. Applied after
         // the limit, it would see 6, 5 and 4 and leave just t6 and t4.
         return s.find<Article>("where rank > ? order by rank desc limit 3")
             .bind(1)
             .where("rank <> ?")
             .bind(5);
       },
       {"t6", "t4", "t3"}},
      {"an or in the base's condition stays within it",
       [](dbo::Session& s) {
         // The base's condition needs parentheses before "and" is added. Without them, "and" would
         // bind to the second half alone and t1 would be found too.
         return s
             .query<dbo::ptr<Article>>("select a from article a where a.rank = ? or "
                                       "a.rank = ?")
             .bind(1)
             .bind(2)
             .where("a.rank <> ?")
             .bind(1);
       },
       {"t2"}},
      {"order inside a sub-select stays there",
       [](dbo::Session& s) {
         // The order and limit in the parentheses pick ranks 1 and 2 and must not be taken for
         // those of the outer query, which sorts them downwards.
         return s.find<Article>("where rank in (select rank from article order by rank limit 2)")
             .orderBy("rank desc");
       },
       {"t2", "t1"}},
      {"a value with quotes is data, not SQL",
       [](dbo::Session& s) { return s.find<Article>().where("title = ?").bind("t1' or '1' = '1"); },
       {}},
  };
  dbo::Transaction t(session);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto query = c.query(session);
    EXPECT_THAT(titles(query.resultList()), ElementsAreArray(c.titles));
    // The size has to respect limit and offset as the rows do: the case with limit 2 and offset 3
    // gives 2, not 6.
    EXPECT_EQ(c.titles.size(), query.resultList().size()) << query.countSql();
  }
}

TEST_F(QueryTest, ValueQueriesCount)
{
  dbo::Transaction t(session);
  EXPECT_EQ(6, session.query<int>("select count(1) from article").resultValue());
  // The query converts to its single value when it initialises the variable, without a call of
  // resultValue().
  long long senior = session.query<long long>("select count(1) from writer")
                         .where("level = ?")
                         .bind(Writer::Level::Senior);
  EXPECT_EQ(1, senior);
  EXPECT_EQ("bob", session.query<std::string>("select name from writer where level = ?")
                       .bind(Writer::Level::Senior)
                       .resultValue());
}

TEST_F(QueryTest, ResultValueIsNullForNoRowAndThrowsForMany)
{
  dbo::Transaction t(session);
  EXPECT_FALSE(session.find<Writer>().where("name = ?").bind("nobody").resultValue());
  // The session still holds alice from the setup, so the query returns that same object.
  EXPECT_EQ(alice, session.find<Writer>().where("name = ?").bind("alice").resultValue());
  EXPECT_THROW(session.find<Writer>().resultValue(), dbo::NoUniqueResultException);
}

TEST_F(QueryTest, QueriesSeeUnflushedChanges)
{
  dbo::Transaction t(session);
  auto carol = session.addNew<Writer>();
  carol.modify()->name = "carol";
  // The new writer has not been stored yet; the query can find her only if pending changes are
  // written before it runs.
  EXPECT_EQ(carol, session.find<Writer>().where("name = ?").bind("carol").resultValue());
  EXPECT_FALSE(carol.isTransient()) << "the query flushed it first";
}

TEST_F(QueryTest, ObjectQueryMustSelectOneAlias)
{
  dbo::Transaction t(session);
  // The text is checked when the query is built, so the exception comes without reading a result.
  EXPECT_THAT([&] { session.query<dbo::ptr<Writer>>("select id, name from writer"); },
              testing::ThrowsMessage<dbo::Exception>(HasSubstr("one table alias")));
  EXPECT_THROW(session.query<int>("count everything"), dbo::Exception);
}

} // namespace

#include <Wt/Dbo/Transaction.h>

#include "TemporaryDatabase.h"
#include "TestModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using testing::HasSubstr;

namespace {

class TransactionTest : public testing::Test {
public:
  TemporaryDatabase db;
  TestSession session{db.file()};

  void SetUp() override { session.createTables(); }

  std::string names()
  {
    return db.value("select ifnull(group_concat(name, ','), '') from "
                    "(select name from writer order by id)");
  }

  dbo::ptr<Writer> addWriter(const std::string& name)
  {
    auto writer = session.addNew<Writer>();
    writer.modify()->name = name;
    return writer;
  }
};

TEST_F(TransactionTest, OnlyTheOutermostCommitWrites)
{
  dbo::Transaction outer(session);
  addWriter("a");
  {
    dbo::Transaction inner(session);
    addWriter("b");
    session.flush();
    EXPECT_FALSE(inner.commit());
  }
  EXPECT_EQ("", names()) << "nothing is visible to others before the outer commit";
  EXPECT_TRUE(outer.commit());
  EXPECT_EQ("a,b", names());
}

TEST_F(TransactionTest, RollbackLeavesTheFileAsItWas)
{
  {
    dbo::Transaction t(session);
    addWriter("kept");
  }
  std::string before = db.value("select group_concat(id || version || name) from writer");

  dbo::ptr<Writer> added, changed;
  {
    dbo::Transaction outer(session);
    added = addWriter("rolled back");
    changed = session.find<Writer>().where("name = ?").bind("kept").resultValue();
    changed.modify()->name = "renamed";
    {
      dbo::Transaction inner(session);
      session.flush();
      inner.rollback();
      EXPECT_FALSE(outer.isActive()) << "the nested rollback ended the database transaction";
    }
    EXPECT_THAT([&] { outer.commit(); },
                testing::ThrowsMessage<dbo::Exception>(HasSubstr("rolled back")));
  }
  EXPECT_EQ(before, db.value("select group_concat(id || version || name) from writer"));
  EXPECT_TRUE(added.isTransient()) << "the rolled-back insert gave its key back";
  EXPECT_EQ(0, changed.version());
  EXPECT_TRUE(added.isDirty() && changed.isDirty()) << "both are written by the next commit";

  {
    dbo::Transaction t(session);
  }
  EXPECT_EQ("renamed,rolled back", names());
}

TEST_F(TransactionTest, ExceptionUnwindingRollsBackAndDestructionOtherwiseCommits)
{
  struct Failure {};
  try {
    dbo::Transaction t(session);
    addWriter("lost");
    session.flush();
    throw Failure();
  } catch (const Failure&) {
  }
  session.discardUnflushed();
  EXPECT_EQ("", names());

  try {
    dbo::Transaction outer(session);
    try {
      dbo::Transaction inner(session);
      addWriter("also lost");
      throw Failure();
    } catch (const Failure&) {
      EXPECT_FALSE(outer.isActive());
    }
  } catch (...) {
    FAIL() << "the outer destructor must not throw";
  }
  session.discardUnflushed();
  EXPECT_EQ("", names());

  {
    dbo::Transaction t(session);
    addWriter("kept");
  }
  EXPECT_EQ("kept", names());
}

TEST_F(TransactionTest, CommitOfAnEndedTransactionThrows)
{
  dbo::Transaction t(session);
  t.commit();
  EXPECT_FALSE(t.isActive());
  EXPECT_THROW(t.commit(), dbo::Exception);
  t.rollback();
}

TEST_F(TransactionTest, SecondSessionUpdatingAStaleRowGetsStaleObjectException)
{
  {
    dbo::Transaction t(session);
    addWriter("shared");
  }
  TestSession other(db.file());
  dbo::ptr<Writer> mine, theirs;
  {
    dbo::Transaction t(session);
    mine = session.find<Writer>().resultValue();
  }
  {
    dbo::Transaction t(other);
    theirs = other.find<Writer>().resultValue();
    theirs.modify()->name = "theirs";
  }
  {
    dbo::Transaction t(session);
    mine.modify()->name = "mine";
    EXPECT_THAT([&] { t.commit(); }, testing::ThrowsMessage<dbo::StaleObjectException>(
                                         HasSubstr("changed or deleted by another session")));
  }
  EXPECT_EQ("theirs", names());

  dbo::Transaction t(session);
  mine.reread();
  EXPECT_EQ("theirs", mine->name);
  mine.modify()->name = "mine after reread";
  t.commit();
  EXPECT_EQ("mine after reread", names());
}

TEST_F(TransactionTest, ReadingNeitherTakesNorWaitsForTheWriteLock)
{
  addWriter("first");
  {
    dbo::Transaction t(session);
  }
  TestSession other(db.file());
  auto count = [](dbo::Session& s) {
    return s.query<long long>("select count(1) from writer").resultValue();
  };

  dbo::Transaction reading(session);
  EXPECT_EQ(1, count(session));
  {
    // Were the reader holding the write lock, this commit would wait for it and then fail
    // with "database is locked".
    dbo::Transaction writing(other);
    other.addNew<Writer>().modify()->name = "second";
    writing.commit();
  }
  EXPECT_EQ(1, count(session)) << "a transaction keeps reading its own snapshot";
  reading.commit();

  dbo::Transaction writing(other);
  other.addNew<Writer>().modify()->name = "third";
  other.flush();
  {
    dbo::Transaction readingWhileWritten(session);
    EXPECT_EQ(2, count(session)) << "a reader goes on while another session holds the lock";
  }
  writing.commit();
  EXPECT_EQ("first,second,third", names());
}

TEST_F(TransactionTest, AChangeAfterAnotherSessionCommittedStartsFromTheCurrentRow)
{
  struct Case {
    std::string name;
    std::function<void(TransactionTest&, dbo::ptr<Writer>&)> change;
    std::string expected; // name|rating of every writer
  };
  const std::vector<Case> cases = {
      {"modify", [](TransactionTest&, dbo::ptr<Writer>& w) { w.modify()->rating += 1; },
       "counter|2.0"},
      {"remove", [](TransactionTest&, dbo::ptr<Writer>& w) { w.remove(); }, ""},
      {"add", [](TransactionTest& test, dbo::ptr<Writer>&) { test.addWriter("added"); },
       "counter|1.0,added|0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db.execute("delete from writer");
    {
      dbo::Transaction t(session);
      addWriter("counter");
    }
    TestSession other(db.file());
    dbo::Transaction t(session);
    auto mine = session.find<Writer>().resultValue();
    {
      dbo::Transaction o(other);
      other.find<Writer>().resultValue().modify()->rating += 1;
    }
    c.change(*this, mine);
    t.commit();
    EXPECT_EQ(c.expected, db.value("select ifnull(group_concat(name || '|' || printf('%.1f', "
                                   "rating), ','), '') from (select * from writer order by id)"));
    mine.purge();
  }
}

} // namespace

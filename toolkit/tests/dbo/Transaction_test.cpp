/*
 * Checks how transactions of the mapping layer nest, commit, fail and meet other sessions. Tests
 * change objects through a session and compare the file as a separate SQLite connection sees it,
 * which shows committed rows only. Nested Transaction objects share one database transaction: only
 * the outermost commit writes, and any rollback ends it for all. After a failure the tests also
 * look at the objects in memory, since a leftover change would be written by the next commit.
 */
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

// The database is declared before the session, so its file path exists when the session opens it
// and the session closes first. The members are public because lambdas in a case table reach them
// through a TransactionTest reference.
class TransactionTest : public testing::Test {
public:
  TemporaryDatabase db;
  TestSession session{db.file()};

  void SetUp() override { session.createTables(); }

  // Joins the committed names in id order, as in "a,b". With no rows group_concat gives NULL,
  // which ifnull turns into an empty text.
  std::string names()
  {
    return db.value("select ifnull(group_concat(name, ','), '') from "
                    "(select name from writer order by id)");
  }

  // Only registers the new object with the session; the insert waits for a flush or commit. It may
  // therefore be called outside a transaction, and the next one writes it.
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
    // Sends both inserts to the database, so the empty result below shows that they are held back
    // by the open transaction and not merely pending in memory.
    session.flush();
    // False tells the caller that this commit ended only the nested level; the outer one below
    // returns true.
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
  // Id, version and name run together, as in "10kept" for id 1 at version 0, so even an update
  // that kept the name would show.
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
  EXPECT_FALSE(added.isDirty() || changed.isDirty()) << "nothing is left for a later commit";

  {
    // An empty transaction, whose commit would write any change left over from the failed one.
    dbo::Transaction t(session);
  }
  EXPECT_EQ("kept", names());
}

// Every way a transaction can fail, each with a modified, a new and a removed object, as a
// request that meets a conflict leaves them: afterwards the session is as it was at the last
// commit, and the next transaction neither fails on nor writes any of it.
TEST_F(TransactionTest, AFailedTransactionDiscardsItsChanges)
{
  // Local to the test, so the handlers below cannot swallow an exception from the mapping layer.
  struct Failure {};
  using Changes = std::function<void()>;
  struct Case {
    std::string name;
    // Runs `change` in a transaction that then fails; `gone` is a writer whose row another
    // connection deleted.
    std::function<void(TestSession&, const dbo::ptr<Writer>& gone, const Changes& change)> fail;
  };
  const std::vector<Case> cases = {
      {"rolled back after a flush",
       [](TestSession& s, const dbo::ptr<Writer>&, const Changes& change) {
         dbo::Transaction t(s);
         change();
         s.flush();
         t.rollback();
       }},
      {"unwound by an exception before a flush",
       [](TestSession& s, const dbo::ptr<Writer>&, const Changes& change) {
         try {
           dbo::Transaction t(s);
           change();
           throw Failure();
         } catch (const Failure&) {
         }
       }},
      {"unwound by an exception after a flush",
       [](TestSession& s, const dbo::ptr<Writer>&, const Changes& change) {
         try {
           dbo::Transaction t(s);
           change();
           s.flush();
           throw Failure();
         } catch (const Failure&) {
         }
       }},
      {"commit refused by a foreign key",
       [](TestSession& s, const dbo::ptr<Writer>& gone, const Changes& change) {
         dbo::Transaction t(s);
         change();
         // The session still takes this writer for stored, but its row is gone, so the foreign key
         // refuses the article and the commit fails after the other changes were sent.
         s.addNew<Article>().modify()->writer = gone;
         EXPECT_THAT([&] { t.commit(); }, testing::ThrowsMessage<dbo::Exception>(
                                              HasSubstr("FOREIGN KEY constraint failed")));
       }},
      {"changed in a nested transaction that rolled back",
       [](TestSession& s, const dbo::ptr<Writer>&, const Changes& change) {
         dbo::Transaction outer(s);
         dbo::Transaction inner(s);
         change();
         s.flush();
         inner.rollback();
       }},
      {"changed after a nested transaction rolled back",
       [](TestSession& s, const dbo::ptr<Writer>&, const Changes& change) {
         dbo::Transaction outer(s);
         // Runs a query first, so that a database transaction is really open when the nested one
         // rolls back.
         s.find<Writer>().resultList().size();
         {
           dbo::Transaction inner(s);
           inner.rollback();
         }
         change(); // nothing can write it now, and nothing may write it later
       }},
      {"changed outside a transaction, then a transaction fails",
       [](TestSession& s, const dbo::ptr<Writer>&, const Changes& change) {
         // The changes are pending before the transaction starts, yet its rollback must discard
         // them as well.
         change();
         dbo::Transaction t(s);
         t.rollback();
       }},
  };
  // Gives name:version:rating for each writer. Before a case runs this is
  // "kept:0:0.0,doomed:0:0.0".
  const std::string rows = "select ifnull(group_concat(name || ':' || version || ':' || rating, "
                           "','), '') from (select * from writer order by id)";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one file, so each starts by emptying it and opens a session of its own.
    db.execute("delete from article; delete from writer");
    TestSession s(db.file());
    dbo::ptr<Writer> modified, added, removed, gone;
    {
      dbo::Transaction t(s);
      modified = s.addNew<Writer>();
      modified.modify()->name = "kept";
      removed = s.addNew<Writer>();
      removed.modify()->name = "doomed";
      gone = s.addNew<Writer>();
      gone.modify()->name = "gone";
    }
    // Done behind the session's back, so that its pointer goes on naming a row that no longer
    // exists.
    db.execute("delete from writer where name = 'gone'");
    const std::string before = db.value(rows);
    // Callers may hold plain pointers to the object, so a restore must put the old values back
    // into the same object and not replace it.
    const Writer* modifiedAddress = modified.get();

    // Touches one object of each kind: a stored one modified in two fields, a new one and a
    // removed one. The case decides when this runs and how the transaction around it fails.
    c.fail(s, gone, [&] {
      Writer* w = modified.modify();
      w->name = "renamed";
      w->rating = 5;
      added = s.addNew<Writer>();
      added.modify()->name = "added";
      removed.remove();
    });

    EXPECT_EQ(before, db.value(rows)) << "nothing was written";
    ASSERT_TRUE(added);
    EXPECT_EQ(modifiedAddress, modified.get()) << "restored in place";
    EXPECT_EQ("kept", modified->name);
    EXPECT_EQ(0, modified->rating);
    EXPECT_EQ(0, modified.version());
    EXPECT_FALSE(modified.isDirty());

    EXPECT_TRUE(added.isTransient());
    EXPECT_EQ(nullptr, added.session()) << "the new object left the session";
    EXPECT_EQ("added", added->name) << "it keeps the values it was given";
    EXPECT_FALSE(added.isDirty());

    // The removal was undone, so the object counts as stored in this session again, with its old
    // values.
    EXPECT_FALSE(removed.isTransient());
    EXPECT_EQ(&s, removed.session());
    EXPECT_EQ("doomed", removed->name);
    EXPECT_FALSE(removed.isDirty());

    {
      dbo::Transaction t(s);
      // "kept" and "doomed" remain. The commit that follows would write any forgotten change,
      // which the comparison after it would reveal.
      EXPECT_EQ(2u, s.find<Writer>().resultList().size());
      t.commit();
    }
    EXPECT_EQ(before, db.value(rows)) << "the next commit retried nothing";

    dbo::Transaction t(s);
    s.add(added);
    modified.modify()->rating = 1;
    t.commit();
    // Only "kept" was updated, so only its version rises to 1; "added" is inserted as a new row at
    // version 0.
    EXPECT_EQ("kept:1:1.0,doomed:0:0.0,added:0:0.0", db.value(rows))
        << "the session is usable, and the new object can be added again";
  }
}

// The destructor decides by how the block is left: an exception passing through it rolls back, a
// normal end commits.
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

  // The exception is caught between the two levels, so the outer destructor runs with none in
  // flight. It would normally commit, but the nested rollback has already ended the transaction,
  // and it has to finish quietly.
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
  // Unlike a second commit, a rollback after the end is accepted; a throw here would fail the
  // test.
  t.rollback();
}

// Both sessions read the row at version 0 and the other one commits version 1. The late update is
// refused, and rereading the object is enough to make it writable again.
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
    // Loaded in a transaction that has ended by the time of the change, so the copy can be out of
    // date when it is modified.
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
  // Fetches the current values and version, without which the next commit would be refused in the
  // same way.
  mine.reread();
  EXPECT_EQ("theirs", mine->name);
  mine.modify()->name = "mine after reread";
  t.commit();
  EXPECT_EQ("mine after reread", names());
}

// Relies on SQLite letting readers work from a snapshot while one connection writes. First a
// commit passes an open reader, then a read passes an open writer.
TEST_F(TransactionTest, ReadingNeitherTakesNorWaitsForTheWriteLock)
{
  addWriter("first");
  {
    // The writer was added outside any transaction; this empty one stores it as it commits.
    dbo::Transaction t(session);
  }
  TestSession other(db.file());
  auto count = [](dbo::Session& s) {
    return s.query<long long>("select count(1) from writer").resultValue();
  };

  dbo::Transaction reading(session);
  // The first query fixes the snapshot, so it must run before the other session commits.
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
  // The flush sends the insert, so the other session holds the write lock from here until its
  // commit.
  other.flush();
  {
    dbo::Transaction readingWhileWritten(session);
    // Sees "first" and "second"; "third" is not committed yet.
    EXPECT_EQ(2, count(session)) << "a reader goes on while another session holds the lock";
  }
  writing.commit();
  EXPECT_EQ("first,second,third", names());
}

// Here the row is read and changed in the same transaction, with another commit in between. Unlike
// a copy kept from an earlier transaction, this is not refused: the change is applied to the row
// as it now stands.
TEST_F(TransactionTest, AChangeAfterAnotherSessionCommittedStartsFromTheCurrentRow)
{
  struct Case {
    std::string name;
    // Gets the fixture as an argument because the lambdas in the table capture nothing.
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
      // Commits at the end of the block and takes the rating from 0 to 1. The "modify" case must
      // then reach 2.0; starting from the old copy would give 1.0.
      other.find<Writer>().resultValue().modify()->rating += 1;
    }
    c.change(*this, mine);
    t.commit();
    EXPECT_EQ(c.expected, db.value("select ifnull(group_concat(name || '|' || printf('%.1f', "
                                   "rating), ','), '') from (select * from writer order by id)"));
    // The session lives on through all cases while the next one deletes this row directly in the
    // file, so the loaded copy is dropped here.
    mine.purge();
  }
}

} // namespace

/*
 * Checks the life of mapped objects in a session: adding, loading, changing, removing and
 * releasing them, and following their relations. The tests work through ptr handles inside
 * transactions, then often read the database through a separate helper to see what was really
 * stored. Changes are held in the session until a flush, a query or the commit writes them, and a
 * transaction that leaves its block without an explicit commit still commits. Several tests
 * replace or destroy the session to start without loaded objects or to see what remains of them.
 */
#include <Wt/Dbo/Session.h>

#include "TemporaryDatabase.h"
#include "TestModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The session is held by pointer so that a test can replace it with one that has nothing loaded,
// or destroy it early. The database is declared first and therefore outlives it.
class SessionTest : public testing::Test {
protected:
  TemporaryDatabase db;
  std::unique_ptr<TestSession> session = std::make_unique<TestSession>(db.file());

  void SetUp() override { session->createTables(); }

  // An article with its writer, stored; returns its id.
  long long storeArticle(const std::string& title, int rank = 0)
  {
    dbo::Transaction t(*session);
    auto writer = session->addNew<Writer>();
    writer.modify()->name = "w-" + title;
    auto article = session->addNew<Article>();
    article.modify()->title = title;
    article.modify()->rank = rank;
    article.modify()->writer = writer;
    t.commit();
    // The id is read after the commit, when the database has assigned it.
    return article.id();
  }

  std::vector<std::string> titles(const dbo::collection<dbo::ptr<Article>>& articles)
  {
    std::vector<std::string> result;
    for (const auto& a : articles)
      result.push_back(a->title);
    return result;
  }
};

TEST_F(SessionTest, AddAndCommitStoresEveryFieldAndAssignsKeyAndVersion)
{
  dbo::ptr<Writer> writer;
  {
    dbo::Transaction t(*session);
    writer = session->add(std::make_unique<Writer>());
    auto w = writer.modify();
    w->name = "Somchai's \"quoted\" name";
    w->level = Writer::Level::Senior;
    w->active = false;
    w->rating = 4.5;
    // Adding an object does not store it; it stays transient until it is written.
    EXPECT_TRUE(writer.isTransient());
    t.commit();
  }
  EXPECT_FALSE(writer.isTransient());
  EXPECT_EQ(0, writer.version());
  // The first row gets id 1 and version 0. The quotes in the name survive unchanged, the level is
  // stored as 1 and false as 0.
  EXPECT_EQ("1|0|Somchai's \"quoted\" name|1|0|4.5",
            db.value("select id, version, name, level, active, rating from writer"));

  {
    dbo::Transaction t(*session);
    // No commit is called: leaving the block stores the change, which raises the version from 0 to
    // 1.
    writer.modify()->rating = 3;
  }
  EXPECT_EQ(1, writer.version());
  EXPECT_EQ("1|3.0", db.value("select version, rating from writer"));
}

TEST_F(SessionTest, OneObjectPerRowAndReleasedObjectsAreReadAgain)
{
  long long id = storeArticle("first");
  // The old session still knew the stored objects; the new one has to read them from the database.
  session = std::make_unique<TestSession>(db.file());

  dbo::ptr<Article> a, b;
  {
    dbo::Transaction t(*session);
    a = session->load<Article>(id);
    b = session->find<Article>().where("title = ?").bind("first").resultValue();
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.get(), b.get());
  }
  // Changes the row behind the session's back and raises the version as the session itself would.
  db.execute("update article set title = 'changed', version = version + 1");

  dbo::Transaction t(*session);
  EXPECT_EQ("first", session->load<Article>(id)->title)
      << "a loaded object is not refreshed behind its back";
  // Both handles must let go, because the object is freed only with its last ptr.
  a.reset();
  b.reset();
  auto c = session->load<Article>(id);
  EXPECT_EQ("changed", c->title) << "the released object was freed and is read again";
  EXPECT_EQ(1, c.version());
}

TEST_F(SessionTest, BelongsToLoadsLazilyAndSharesTheTarget)
{
  long long id = storeArticle("lazy");
  session = std::make_unique<TestSession>(db.file());

  dbo::Transaction t(*session);
  auto article = session->load<Article>(id);
  // The article's row carries only the writer's id; the writer is read when it is first
  // dereferenced on the next line.
  EXPECT_FALSE(article->writer.isLoaded());
  EXPECT_EQ("w-lazy", article->writer->name);
  auto sameWriter = session->find<Writer>().resultValue();
  EXPECT_TRUE(sameWriter == article->writer);
}

TEST_F(SessionTest, LoadOfMissingRowThrowsNamingTableAndId)
{
  dbo::Transaction t(*session);
  EXPECT_THAT([&] { session->load<Article>(42); },
              testing::ThrowsMessage<dbo::ObjectNotFoundException>(
                  HasSubstr("no row with id 42 in table \"article\"")));
}

TEST_F(SessionTest, AccessWithoutTransactionThrows)
{
  long long id = storeArticle("outside");
  EXPECT_THROW(session->load<Article>(id), dbo::Exception);
  // Building the query is not what fails here; asking for the size needs the database and so a
  // transaction.
  EXPECT_THROW(session->find<Article>().resultList().size(), dbo::Exception);
}

TEST_F(SessionTest, PurgeFreesOnlyStoredCleanObjectsOutsideTheTransactionsChanges)
{
  long long id = storeArticle("purge");
  dbo::Transaction t(*session);
  auto article = session->load<Article>(id);
  ASSERT_TRUE(article.isLoaded());
  article.purge();
  EXPECT_FALSE(article.isLoaded());
  EXPECT_EQ("purge", article->title) << "it is loaded again on next use";

  article.modify()->title = "dirty";
  // Purging does nothing while the object has changes that are not written, since they would be
  // lost.
  article.purge();
  EXPECT_TRUE(article.isLoaded()) << "unflushed changes are kept";

  // After the flush the object is clean, yet purge still keeps it until the transaction that wrote
  // it has ended.
  session->flush();
  article.purge();
  EXPECT_TRUE(article.isLoaded()) << "written by the open transaction";
  t.commit();

  auto fresh = session->addNew<Article>();
  fresh.purge();
  EXPECT_TRUE(fresh.isLoaded()) << "not stored yet";
}

TEST_F(SessionTest, RereadDropsUnflushedChanges)
{
  long long id = storeArticle("kept");
  dbo::Transaction t(*session);
  auto article = session->load<Article>(id);
  article.modify()->title = "dropped";
  // Unlike purge, this gives up the pending change; the title is read again and the commit has
  // nothing to write.
  article.reread();
  EXPECT_EQ("kept", article->title);
  t.commit();
  EXPECT_EQ("kept", db.value("select title from article"));
}

TEST_F(SessionTest, RemoveDeletesAtFlushAndCascadesInTheDatabase)
{
  long long id = storeArticle("doomed");
  {
    dbo::Transaction t(*session);
    auto article = session->load<Article>(id);
    // Builds a chain of three remarks on one article: root, its reply, and a reply to that reply.
    auto root = session->addNew<Remark>();
    root.modify()->article = article;
    auto reply = session->addNew<Remark>();
    reply.modify()->article = article;
    reply.modify()->parent = root;
    auto nested = session->addNew<Remark>();
    nested.modify()->article = article;
    nested.modify()->parent = reply;
    t.commit();
  }
  ASSERT_EQ("3", db.value("select count(*) from remark"));

  {
    dbo::Transaction t(*session);
    // The lowest id that has a parent is the first reply. Removing it takes the nested one along
    // through the foreign key, so 3 remarks become 1.
    auto reply =
        session->find<Remark>("where parent_id is not null order by id").limit(1).resultValue();
    reply.remove();
    t.commit();
    EXPECT_TRUE(reply.isTransient());
  }
  EXPECT_EQ("1", db.value("select count(*) from remark")) << "a reply's replies go with it";

  {
    dbo::Transaction t(*session);
    // The session removes only the article; the last remark goes through the cascade in the
    // database when the block commits.
    session->load<Article>(id).remove();
  }
  EXPECT_EQ("0", db.value("select count(*) from remark")) << "an article's remarks go with it";
  EXPECT_EQ("0", db.value("select count(*) from article"));
}

TEST_F(SessionTest, RemovingANewObjectTakesItOutOfTheSession)
{
  dbo::Transaction t(*session);
  auto writer = session->addNew<Writer>();
  // The writer was never stored, so removing it just cancels the insert and detaches it from the
  // session.
  writer.remove();
  t.commit();
  EXPECT_EQ("0", db.value("select count(*) from writer"));
  EXPECT_EQ(nullptr, writer.session());
}

TEST_F(SessionTest, ManyToOneCollectionFollowsTheRelation)
{
  dbo::Transaction t(*session);
  auto writer = session->addNew<Writer>();
  EXPECT_EQ(0u, writer->articles.size());
  EXPECT_TRUE(writer->articles.empty());
  for (const char* title : {"b", "a", "c"}) {
    // The article is made outside the session; inserting it into the collection sets its writer
    // and adds it to the session.
    auto article = dbo::make_ptr<Article>();
    article.modify()->title = title;
    writer.modify()->articles.insert(article);
    EXPECT_TRUE(article->writer == writer);
    EXPECT_EQ(session.get(), article.session()) << "insert adds the object to the session";
  }
  // The three new articles are counted although no flush was called, as the pending inserts are
  // written first.
  EXPECT_EQ(3u, writer->articles.size());
  EXPECT_THAT(titles(writer->articles.find().orderBy("title")), ElementsAre("a", "b", "c"));
  EXPECT_THAT(titles(writer->articles.find().where("title > ?").bind("a").orderBy("title desc")),
              ElementsAre("c", "b"));
  EXPECT_EQ("a", writer->articles.find().orderBy("title").resultList().front()->title);

  auto b = writer->articles.find().where("title = ?").bind("b").resultValue();
  // Erasing clears the article's writer but does not delete the article.
  writer.modify()->articles.erase(b);
  EXPECT_FALSE(b->writer);
  EXPECT_EQ(2u, writer->articles.size());
}

TEST_F(SessionTest, CollectionsOfObjectsOutsideASessionAreEmpty)
{
  // With no session there is nothing to query, so the collection acts as empty and front() gives a
  // null ptr instead of throwing.
  auto article = dbo::make_ptr<Article>();
  EXPECT_EQ(0u, article->remarks.size());
  EXPECT_TRUE(article->remarks.begin() == article->remarks.end());
  EXPECT_FALSE(article->remarks.front());
}

TEST_F(SessionTest, ManyToManyCollectionUsesTheJoinTable)
{
  long long id = storeArticle("tagged");
  {
    dbo::Transaction t(*session);
    auto article = session->load<Article>(id);
    for (const char* name : {"x", "y"}) {
      auto label = dbo::make_ptr<Label>();
      label.modify()->name = name;
      // Inserting is enough to store both the label and its join row; the label is never added to
      // the session by hand.
      article.modify()->labels.insert(label);
    }
    t.commit();
  }
  EXPECT_EQ("2", db.value("select count(*) from article_label"));

  dbo::Transaction t(*session);
  auto article = session->load<Article>(id);
  EXPECT_EQ(2u, article->labels.size());
  auto x = session->find<Label>("where name = 'x'").resultValue();
  EXPECT_EQ(1u, x->articles.size());
  EXPECT_EQ("tagged", x->articles.front()->title);
  // Erased from the article's side and then checked from the label's side, as both collections
  // read the same join table.
  article.modify()->labels.erase(x);
  EXPECT_EQ(0u, x->articles.size());
  // The row for "y" is still there at this point; deleting the article removes it through the
  // cascade.
  article.remove();
  t.commit();
  EXPECT_EQ("0", db.value("select count(*) from article_label")) << "join rows cascade";
}

TEST_F(SessionTest, DboBaseGivesTheObjectItsOwnPtr)
{
  long long id = storeArticle("self");
  dbo::Transaction t(*session);
  auto article = session->load<Article>(id);
  EXPECT_EQ(id, article->id());
  EXPECT_EQ(session.get(), article->session());
  EXPECT_TRUE(article->self() == article);
  // An object that no ptr manages has no handle to give, so self() is null.
  EXPECT_FALSE(Article().self());
}

TEST_F(SessionTest, DiscardUnflushedForgetsNewAndModifiedObjects)
{
  long long id = storeArticle("original");
  dbo::Transaction t(*session);
  auto article = session->load<Article>(id);
  article.modify()->title = "changed";
  auto added = session->addNew<Writer>();
  // The new writer leaves the session without being stored, and the article falls back to the
  // title in its row.
  session->discardUnflushed();
  EXPECT_EQ("original", article->title);
  EXPECT_EQ(nullptr, added.session());
  t.commit();
  // Only the writer made by storeArticle() is there; the discarded one would make it 2.
  EXPECT_EQ("1", db.value("select count(*) from writer"));
}

TEST_F(SessionTest, ForeignKeysAreEnforcedAtCommit)
{
  {
    dbo::Transaction t(*session);
    session->addNew<Writer>();
    t.commit();
  }
  // The article is inserted outside the session and refers to the writer with id 1, the first row
  // of a new table.
  db.execute(
      "pragma foreign_keys = on; "
      "insert into article (version, title, rank, views, writer_id) values (0, 't', 0, 0, 1)");
  dbo::Transaction t(*session);
  // The query returns the only writer. Its removal is pending until the commit, and the foreign
  // keys are deferred, so the violation shows at the commit.
  session->find<Writer>().resultValue().remove();
  EXPECT_THAT([&] { t.commit(); },
              testing::ThrowsMessage<dbo::Exception>(HasSubstr("FOREIGN KEY constraint failed")));
  // The failed commit leaves the writer in place.
  EXPECT_EQ("1", db.value("select count(*) from writer"));
}

TEST_F(SessionTest, LoadedObjectsStayReadableAfterTheSessionGoes)
{
  long long id = storeArticle("survivor");
  // Declared outside the block so that the handles outlive both the transaction and the session.
  dbo::ptr<Article> article;
  dbo::ptr<Writer> writer, removed;
  {
    dbo::Transaction t(*session);
    article = session->load<Article>(id);
    // Copies the handle without dereferencing it, so this writer stays unloaded.
    writer = article->writer;
    removed = session->addNew<Writer>();
    // Stores the new writer first, so the removal concerns a real row and not just a pending
    // insert.
    session->flush();
    removed.remove();
  }
  // From here on the handles have no session: loaded fields can still be read, but nothing more
  // can be fetched.
  session.reset();
  EXPECT_EQ("survivor", article->title);
  EXPECT_EQ(nullptr, article.session());
  EXPECT_EQ(0u, article->remarks.size()) << "its collections no longer reach the database";
  EXPECT_THROW(writer->name, dbo::Exception) << "never loaded, and no session to load it";
  EXPECT_EQ(nullptr, removed.session());
  // Releasing the last handle of a removed object must also work once its session is gone.
  removed.reset();
}

} // namespace

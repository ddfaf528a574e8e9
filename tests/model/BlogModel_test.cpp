/*
 * Runs the model's queries against a real temporary database: a user's posts by state and date,
 * the root comment of a post, the order of replies, and cascading deletes. The fixture supplies
 * helpers that add users and posts through one session, and the tests call them inside an open
 * transaction. Where a test also reads the database directly, it closes the transaction first so
 * that the counts see committed rows.
 */
#include "blog/model/Post.h"

#include "support/TemporaryBlog.h"
#include "blog/model/BlogSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

using Wt::Dbo::ptr;

class BlogModelTest : public testing::Test {
protected:
  // Declared before the session, which uses its pool: members are destroyed in reverse order, so
  // the session goes before the database.
  TemporaryBlog db{TemporaryBlog::WithTables{}};
  BlogSession session{db.pool()};
  const Wt::WDateTime start = Wt::WDateTime(Wt::WDate(2018, 3, 5), Wt::WTime(9, 0));

  ptr<User> addUser(const std::string& name)
  {
    auto user = session.addNew<User>();
    user.modify()->name = name;
    return user;
  }

  // A post with its root comment, dated `hours` after the start.
  ptr<Post> addPost(const ptr<User>& author, Post::State state, int hours, const std::string& title)
  {
    // The author may be a null pointer, as in the tests that need no user. The root comment is
    // recognisable only by its missing parent; it gets no date or text.
    auto post = session.addNew<Post>();
    post.modify()->author = author;
    post.modify()->state = state;
    post.modify()->date = start.addSecs(hours * 3600LL);
    post.modify()->title = title;
    auto root = session.addNew<Comment>();
    root.modify()->post = post;
    return post;
  }

  static std::vector<std::string> titles(const Wt::Dbo::collection<ptr<Post>>& posts)
  {
    std::vector<std::string> result;
    for (const auto& p : posts)
      result.push_back(p->title.toUTF8());
    return result;
  }
};

TEST_F(BlogModelTest, NewObjectsHaveTheirDefaults)
{
  // None of these objects enters a session, so the values come from the constructors alone.
  User user;
  EXPECT_EQ(User::Regular, user.role);
  EXPECT_EQ(0, user.failedLoginAttempts);
  EXPECT_TRUE(user.name.empty() && user.password.empty() && user.oauthId.empty());
  EXPECT_TRUE(user.lastLoginAttempt.isNull());
  Post post;
  EXPECT_EQ(Post::Unpublished, post.state);
  EXPECT_TRUE(post.date.isNull());
  EXPECT_FALSE(post.author);
  Comment comment;
  EXPECT_TRUE(comment.date.isNull() && comment.textSource.empty());
  EXPECT_FALSE(comment.post || comment.author || comment.parent);
  Token token("hash", start);
  EXPECT_EQ("hash", token.value);
  EXPECT_EQ(start, token.expires);
  EXPECT_FALSE(token.user);
  EXPECT_TRUE(Token().expires.isNull());
  EXPECT_TRUE(Tag().name.empty());
}

TEST_F(BlogModelTest, PostQueriesOfAUser)
{
  Wt::Dbo::Transaction t(session);
  auto author = addUser("author");
  auto nobody = addUser("nobody");
  auto other = addUser("other");
  std::vector<std::string> published;
  for (int i = 0; i < 12; ++i) {
    addPost(author, Post::Published, i, "published " + std::to_string(i));
    // Inserting at the front keeps the expected list newest first, the order the queries have to
    // return.
    published.insert(published.begin(), "published " + std::to_string(i));
  }
  // The drafts are dated hours 20 to 22, later than every published post (hours 0 to 11), so a
  // query that ignored the state would list them first.
  for (int i = 0; i < 3; ++i)
    addPost(author, Post::Unpublished, 20 + i, "draft " + std::to_string(i));
  addPost(other, Post::Unpublished, 30, "someone else's draft");

  // Of the twelve titles this leaves "published 11" down to "published 2".
  published.resize(10);
  EXPECT_THAT(titles(author->recentPublishedPosts(10)), ElementsAreArray(published));
  EXPECT_THAT(titles(author->postsInState(Post::Unpublished)),
              ElementsAre("draft 2", "draft 1", "draft 0"));
  EXPECT_EQ(12u, author->postsInState(Post::Published).size());
  EXPECT_EQ(10u, author->recentPublishedPosts(10).size());
  EXPECT_EQ(0u, nobody->postsInState(Post::Unpublished).size());
  EXPECT_TRUE(titles(nobody->recentPublishedPosts(10)).empty());
}

TEST_F(BlogModelTest, ThreadRootOfStoredAndOfTransientPosts)
{
  // A post that was never added to a session has no comments to search, and the result is a null
  // pointer instead of an exception.
  Post inMemory;
  EXPECT_FALSE(inMemory.threadRoot());

  Wt::Dbo::Transaction t(session);
  auto post = addPost(ptr<User>(), Post::Published, 0, "with root");
  auto root = post->threadRoot();
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->post == post);
  EXPECT_FALSE(root->parent);

  // The reply belongs to the same post but has a parent, so it does not compete for the place of
  // root.
  auto reply = session.addNew<Comment>();
  reply.modify()->post = post;
  reply.modify()->parent = root;
  EXPECT_TRUE(post->threadRoot() == root);

  // A second comment without a parent makes the root ambiguous, which is reported by an exception
  // and not settled by picking one.
  auto second = session.addNew<Comment>();
  second.modify()->post = post;
  EXPECT_THROW(post->threadRoot(), Wt::Dbo::NoUniqueResultException);
}

TEST_F(BlogModelTest, ChildrenOrderedByDateAndCascadingDeletes)
{
  {
    Wt::Dbo::Transaction t(session);
    auto post = addPost(ptr<User>(), Post::Published, 0, "discussed");
    auto root = post->threadRoot();
    // The dates are added out of order, so insertion order cannot pass for date order. Each reply
    // also gets a nested reply, which must not show up among the root's direct children.
    for (int minutes : {30, 10, 20}) {
      auto reply = session.addNew<Comment>();
      reply.modify()->post = post;
      reply.modify()->parent = root;
      reply.modify()->date = start.addSecs(minutes * 60);
      reply.modify()->textSource = std::to_string(minutes);
      auto nested = session.addNew<Comment>();
      nested.modify()->post = post;
      nested.modify()->parent = reply;
    }
    std::vector<std::string> order;
    for (const auto& c : root->children.find().orderBy("date").resultList())
      order.push_back(c->textSource.toUTF8());
    EXPECT_THAT(order, ElementsAre("10", "20", "30"));
  }
  // One root, three replies and three nested replies. The block above has committed them.
  ASSERT_EQ("7", db.value("select count(*) from comment"));

  {
    Wt::Dbo::Transaction t(session);
    // Removes the reply of minute 20 and, by the cascade, the one nested under it: 7 - 2 = 5.
    session.find<Comment>().where("text_source = ?").bind("20").resultValue().remove();
  }
  EXPECT_EQ("5", db.value("select count(*) from comment")) << "a comment takes its replies";

  {
    Wt::Dbo::Transaction t(session);
    session.find<Post>().resultValue().remove();
  }
  EXPECT_EQ("0", db.value("select count(*) from comment")) << "a post takes its comments";
}

} // namespace

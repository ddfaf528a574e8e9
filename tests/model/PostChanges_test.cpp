// Changes to posts committed by any process move the count of post changes in every process
// listening to the blog's PostgreSQL database.
#include "BlogSchema.h"
#include "BlogSession.h"
#include "Post.h"
#include "PostChanges.h"
#include "support/TestPostgresServer.h"

#include <Wt/Dbo/Exception.h>
#include <Wt/Dbo/backend/Postgres.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Waits (up to ten seconds) for the count to move past `before`.
bool movedPast(std::uint64_t before)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (PostChanges::generation() == before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return PostChanges::generation() != before;
}

TEST(PostChangesTest, ACommittedChangeToPostsByAnotherConnectionMovesTheCount)
{
  if (!TestPostgresServer::available())
    GTEST_SKIP() << TestPostgresServer::missingMessage();
  const std::string database = TestPostgresServer::shared().createDatabase();
  auto pool = BlogSession::openPostgresConnectionPool(database);
  {
    BlogSession session(*pool);
    BlogSchema::create(session);
  }
  auto listener = BlogSession::listenForPostChanges(database);

  // As another process or a tool would: plain SQL on a connection of its own.
  Wt::Dbo::backend::Postgres other(database);
  std::uint64_t before = PostChanges::generation();
  other.startTransaction();
  other.executeSql("insert into post (version, state, title, brief_src, brief_html, body_src, "
                   "body_html, date) values (0, 1, 'Elsewhere', '', '', '', '', now())");
  other.executeSql("select pg_sleep(0.2)");
  EXPECT_EQ(before, PostChanges::generation()) << "nothing is heard before the commit";
  other.commitTransaction();
  EXPECT_TRUE(movedPast(before));

  before = PostChanges::generation();
  other.startTransaction();
  other.executeSql("update post set title = 'Moved', version = version + 1");
  other.rollbackTransaction();
  other.startTransaction();
  other.executeSql("delete from post");
  other.commitTransaction();
  EXPECT_TRUE(movedPast(before));
}

} // namespace

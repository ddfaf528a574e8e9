#include "BlogSession.h"

#include "Comment.h"
#include "Post.h"
#include "Tag.h"
#include "Token.h"
#include "User.h"

#include <Wt/Dbo/FixedSqlConnectionPool.h>
#include <Wt/Dbo/backend/Sqlite3.h>

namespace {

constexpr int poolSize = 10;

} // namespace

BlogSession::BlogSession(Wt::Dbo::SqlConnectionPool& pool) : connectionPool_(pool)
{
  setConnectionPool(connectionPool_);
  mapClass<Comment>("comment");
  mapClass<Post>("post");
  mapClass<Tag>("tag");
  mapClass<Token>("token");
  mapClass<User>("user");
}

BlogSession::~BlogSession() = default;

std::unique_ptr<Wt::Dbo::SqlConnectionPool> BlogSession::openConnectionPool(
    const std::string& sqliteDb)
{
  auto connection = std::make_unique<Wt::Dbo::backend::Sqlite3>(sqliteDb);
  connection->setProperty("show-queries", "true");
  connection->setDateTimeStorage(Wt::Dbo::SqlDateTimeType::DateTime,
                                 Wt::Dbo::DateTimeStorage::JulianDaysAsReal);
  return std::make_unique<Wt::Dbo::FixedSqlConnectionPool>(std::move(connection), poolSize);
}

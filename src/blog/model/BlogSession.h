#ifndef BLOG_MODEL_BLOG_SESSION_H
#define BLOG_MODEL_BLOG_SESSION_H

#include <Wt/Dbo/Dbo.h>
#include <Wt/Dbo/SqlConnectionPool.h>

#include <memory>
#include <string>

/// The blog's database session: a session on the process-wide connection pool with the blog's
/// classes mapped. Used by one thread at a time; the pool must outlive it.
class BlogSession : public Wt::Dbo::Session {
public:
  /// Attaches to `pool` and maps `Comment` ("comment"), `Post` ("post"), `Tag` ("tag"),
  /// `Token` ("token") and `User` ("user"), in that order.
  explicit BlogSession(Wt::Dbo::SqlConnectionPool& pool);
  ~BlogSession() override;

  /// A pool of 10 connections on the SQLite file `sqliteDb` (created when missing), each
  /// echoing its statements ("show-queries") and storing date-times as Julian days. Throws
  /// `Wt::Dbo::Exception` when the file cannot be opened.
  static std::unique_ptr<Wt::Dbo::SqlConnectionPool> openConnectionPool(const std::string& sqliteDb);

protected:
  Wt::Dbo::SqlConnectionPool& connectionPool_;
};

#endif

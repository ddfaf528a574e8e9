#ifndef BLOG_MODEL_BLOG_SESSION_H
#define BLOG_MODEL_BLOG_SESSION_H

#include "BlogUserDatabase.h"

#include <Wt/Auth/AbstractPasswordService.h>
#include <Wt/Auth/Login.h>
#include <Wt/Auth/OAuthService.h>
#include <Wt/Dbo/Dbo.h>
#include <Wt/Dbo/SqlConnectionPool.h>
#include <Wt/Dbo/backend/PostgresListener.h>
#include <Wt/WSignal.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

class Comment;
class Post;
class User;

/// The blog's database session: a session on the process-wide connection pool with the blog's
/// classes mapped, the user database the authentication framework works through, and the
/// login of one visitor.
///
/// The database is made ready once per run, by `prepareDatabase()` at start, never by the
/// sessions themselves.
///
/// Used by one thread at a time; the pool must outlive it. The statics are configured once by
/// `configureAuthServices()` before the server serves and then only read, from any thread.
class BlogSession : public Wt::Dbo::Session {
public:
  /// The administrator's user name.
  static constexpr const char* kAdminName = "admin";
  /// The configuration property that holds the administrator's first password.
  static constexpr const char* kAdminPasswordProperty = "blog-admin-password";
  /// The remember-me cookie.
  static constexpr const char* kAuthCookieName = "bloglogin";
  /// The cookie that keeps a login without remember-me while the browser runs.
  static constexpr const char* kSessionCookieName = "bloglogin-session";

  /// Attaches to `pool` and maps `Comment` ("comment"), `Post` ("post"), `Tag` ("tag"),
  /// `Token` ("token") and `User` ("user"). Reads and writes nothing.
  explicit BlogSession(Wt::Dbo::SqlConnectionPool& pool);
  /// Releases the user database's cached account before the base session goes.
  ~BlogSession() override;

  /// The pool this session draws its connections from: what stands for its database in what
  /// the process keeps of it for all sessions.
  Wt::Dbo::SqlConnectionPool& connectionPool() const { return connectionPool_; }

  /// This session's accounts, for the authentication model.
  BlogUserDatabase& userDatabase() { return users_; }

  /// The visitor's login; starts logged out.
  Wt::Auth::Login& loginState() { return login_; }

  /// The logged-in account's row, null when nobody is logged in (or the account is gone).
  /// Call it inside a transaction of this session.
  Wt::Dbo::ptr<User> currentUser();

  /// Emitted by the comment editor with every new comment it stores.
  Wt::Signal<Wt::Dbo::ptr<Comment>>& commentsChanged() { return commentsChanged_; }

  /// Emitted by the post views with every post whose change they stored (saved, published,
  /// retracted or deleted: a deleted post arrives no longer stored, its id -1), after the
  /// commit.
  Wt::Signal<Wt::Dbo::ptr<Post>>& postsChanged() { return postsChanged_; }

  /// Configures the process-wide services: remember-me tokens in the cookie "bloglogin", and
  /// logins without remember-me kept for the browser's session in "bloglogin-session";
  /// passwords hashed with bcrypt (cost 7), old SHA-1 hashes still verified; attempt
  /// throttling; the default strength validator; Google OAuth when the server's
  /// configuration has its properties; and reads `blog-admin-password` from the running
  /// server's configuration (`Wt::WServer::instance()`; none: the password stays empty).
  /// Call on the main thread before the server serves, after the server is constructed.
  static void configureAuthServices();

  /// A pool of 10 connections on the SQLite file `sqliteDb` (created when missing), each
  /// logging its statements at level debug ("show-queries", unless the server's configuration
  /// property "show-queries" is "false") and storing date-times as Julian days. Throws
  /// `Wt::Dbo::Exception` when the file cannot be opened.
  static std::unique_ptr<Wt::Dbo::SqlConnectionPool>
  openConnectionPool(const std::string& sqliteDb);

  /// The configuration property that holds a PostgreSQL connection string for the blog
  /// (e.g. "postgresql://orvanta@127.0.0.1:5432/orvanta"); without it the blog is the SQLite
  /// file "blog.db" of the application root.
  static constexpr const char* kDatabaseProperty = "blog-database";

  /// A pool of 10 connections to the PostgreSQL database of `connectionString` (libpq's URI or
  /// key-value form), logging their statements as `openConnectionPool` does. Several processes may
  /// share the database. Throws `Wt::Dbo::Exception` when the server cannot be reached; its message
  /// names the host, port and database, never the password.
  static std::unique_ptr<Wt::Dbo::SqlConnectionPool>
  openPostgresConnectionPool(const std::string& connectionString);

  /// Listens on a connection of its own to the PostgreSQL database of `connectionString` for
  /// the changes to posts that any process commits (`BlogSchema::kPostChannel`), and moves
  /// `PostChanges` with each, and after a lost connection; so that what this process built
  /// from posts (the feed) is built again. Call after `prepareDatabase()`; keep the result
  /// while the server runs. Throws `Wt::Dbo::Exception` when the server cannot be reached.
  static std::unique_ptr<Wt::Dbo::backend::PostgresListener>
  listenForPostChanges(const std::string& connectionString);

  /// Makes the database of `pool` ready for this run; call once at start, after
  /// `configureAuthServices()`, before any session uses it. On a new database it creates the
  /// tables with their indexes, the administrator "admin" (password from the configuration
  /// property `blog-admin-password`, stored only as a bcrypt hash), a welcome post and its root
  /// comment, and writes "Created database, and user admin" to `log`; without the property
  /// nothing is created and the line says what is missing. On an existing database it writes
  /// "Using existing database" and adds the indexes that the file lacks (see
  /// `BlogSchema::update`), with a line for each unique index that duplicates prevent. Any
  /// failure is written as one line (never with the password) and leaves the database as it
  /// was; nothing throws.
  static void prepareDatabase(Wt::Dbo::SqlConnectionPool& pool, std::ostream& log = std::cerr);

  /// The process-wide password service (its `baseAuth()` is the process-wide auth service).
  static const Wt::Auth::AbstractPasswordService& passwordService();

  /// The configured OAuth services; empty without Google OAuth properties.
  static const std::vector<const Wt::Auth::OAuthService*>& oauthServices();

private:
  Wt::Dbo::SqlConnectionPool& connectionPool_;
  BlogUserDatabase users_;
  Wt::Auth::Login login_;
  Wt::Signal<Wt::Dbo::ptr<Comment>> commentsChanged_;
  Wt::Signal<Wt::Dbo::ptr<Post>> postsChanged_;

  // Creates the tables and the first content unless, once this process holds the schema lock,
  // the database has them already (another process made them meanwhile): then returns false.
  bool createFirstRunContent();
};

#endif

#ifndef TESTS_SUPPORT_TEMPORARY_BLOG_H
#define TESTS_SUPPORT_TEMPORARY_BLOG_H

#include <Wt/Dbo/SqlConnectionPool.h>
#include <Wt/WServer.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A blog database "blog.db" in a fresh temporary folder (both removed with this object), the
// pool of BlogSession::openConnectionPool on it, and plain reads of the file through SQLite's
// own API, which see what was committed and nothing of a session's loaded copies.
//
// Two starting points:
//  - as the site starts: a server is constructed (not started) on a configuration that sets
//    `blog-admin-password` or not, the process-wide authentication services are configured
//    from it, and the database is prepared as at the site's start (`startLog()` holds what that
//    wrote): with the password, the blog's first-run content is there;
//  - with the blog's tables and indexes and no server, for tests that fill the database
//    themselves.
// Only one server may exist per process, so only one object with a server at a time.
// Not thread-safe; everything throws std::runtime_error (or the toolkit's exceptions) when the
// folder, the file or the server cannot be set up.
class TemporaryBlog {
public:
  static constexpr const char* kAdminPassword = "Adm1n-Secret-Phrase!";

  struct WithTables {};

  explicit TemporaryBlog(std::optional<std::string> adminPassword = std::string(kAdminPassword));
  explicit TemporaryBlog(WithTables);
  // Destroys the server, then the pool, then removes the folder.
  ~TemporaryBlog();

  TemporaryBlog(const TemporaryBlog&) = delete;
  TemporaryBlog& operator=(const TemporaryBlog&) = delete;

  Wt::Dbo::SqlConnectionPool& pool() { return *pool_; }
  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& databaseFile() const { return file_; }

  // Replaces the server and its configuration (the database stays): the folder as the
  // application root, the real docroot, 127.0.0.1 on a port the system picks once started.
  // The returned server lives until the next call or this object's end.
  Wt::WServer& reconfigure(std::optional<std::string> adminPassword);
  // Prepares the database as the site does at every start; returns what that wrote.
  std::string prepare();
  // What the database's preparation by the constructor wrote (empty for WithTables).
  const std::string& startLog() const { return startLog_; }
  // Destroys the server (stopping it when started); the database stays. For owners of what a
  // started server serves, which must outlive it.
  void removeServer() { server_.reset(); }

  // Every row of a statement, columns as text ("NULL" for NULL) joined by "|"; throws when the
  // statement fails (a broken constraint, say).
  std::vector<std::string> rows(const std::string& sql) const;
  // The single row of a query; throws when there are none or several.
  std::string value(const std::string& sql) const;
  // The database file's bytes.
  std::string fileContents() const;

private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::unique_ptr<Wt::WServer> server_;
  std::unique_ptr<Wt::Dbo::SqlConnectionPool> pool_;
  std::string startLog_;
};

#endif

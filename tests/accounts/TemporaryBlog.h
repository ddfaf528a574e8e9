#ifndef ACCOUNTS_TESTS_TEMPORARY_BLOG_H
#define ACCOUNTS_TESTS_TEMPORARY_BLOG_H

#include <Wt/Dbo/SqlConnectionPool.h>
#include <Wt/WServer.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A blog in a fresh temporary folder (removed with it): the folder as the application root,
// a server constructed (not started) on a configuration that sets `blog-admin-password` or
// not, the process-wide authentication services configured from it, and the pool of
// BlogSession::openConnectionPool on "blog.db" there. Plain reads of the file go through
// SQLite's own API.
class TemporaryBlog {
public:
  static constexpr const char* kAdminPassword = "Adm1n-Secret-Phrase!";

  explicit TemporaryBlog(std::optional<std::string> adminPassword = std::string(kAdminPassword));
  ~TemporaryBlog();

  TemporaryBlog(const TemporaryBlog&) = delete;
  TemporaryBlog& operator=(const TemporaryBlog&) = delete;

  Wt::Dbo::SqlConnectionPool& pool() { return *pool_; }
  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& databaseFile() const { return file_; }

  // Replaces the server and the configuration (the database stays).
  void reconfigure(std::optional<std::string> adminPassword);

  // Every row of a query, columns as text ("NULL" for NULL) joined by "|".
  std::vector<std::string> rows(const std::string& sql) const;
  std::string value(const std::string& sql) const;
  // The database file's bytes.
  std::string fileContents() const;

private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::unique_ptr<Wt::WServer> server_;
  std::unique_ptr<Wt::Dbo::SqlConnectionPool> pool_;
};

#endif

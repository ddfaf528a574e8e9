#ifndef MODEL_TESTS_BLOG_DATABASE_H
#define MODEL_TESTS_BLOG_DATABASE_H

#include <Wt/Dbo/SqlConnectionPool.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A new blog database file in a fresh temporary folder (removed with it), with its tables,
// the pool of BlogSession::openConnectionPool on it, and plain reads of the file through
// SQLite's own API.
class BlogDatabase {
public:
  BlogDatabase();
  ~BlogDatabase();

  BlogDatabase(const BlogDatabase&) = delete;
  BlogDatabase& operator=(const BlogDatabase&) = delete;

  Wt::Dbo::SqlConnectionPool& pool() { return *pool_; }
  const std::filesystem::path& file() const { return file_; }

  // Every row of a query, columns as text ("NULL" for NULL) joined by "|".
  std::vector<std::string> rows(const std::string& sql) const;
  std::string value(const std::string& sql) const;

private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::unique_ptr<Wt::Dbo::SqlConnectionPool> pool_;
};

#endif

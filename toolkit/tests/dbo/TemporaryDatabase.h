#ifndef WT_DBO_TESTS_TEMPORARY_DATABASE_H
#define WT_DBO_TESTS_TEMPORARY_DATABASE_H

#include <filesystem>
#include <string>
#include <vector>

// A database file in a fresh temporary folder, removed with the folder; and plain reads of
// that file through SQLite's own API, independent of the layer under test.
class TemporaryDatabase {
public:
  TemporaryDatabase();
  ~TemporaryDatabase();

  TemporaryDatabase(const TemporaryDatabase&) = delete;
  TemporaryDatabase& operator=(const TemporaryDatabase&) = delete;

  const std::filesystem::path& file() const { return file_; }

  // Every row of a query, each column as text ("NULL" for NULL), joined by "|".
  std::vector<std::string> rows(const std::string& sql) const;

  // The single value of a query that returns one row and one column.
  std::string value(const std::string& sql) const;

  // Runs statements directly (to change the file behind a session's back).
  void execute(const std::string& sql) const;

private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

#endif

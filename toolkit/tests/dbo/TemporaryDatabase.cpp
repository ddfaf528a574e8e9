/*
 * Creates a private folder for one SQLite file and runs plain SQL on it through SQLite's C API.
 * Every read or change opens its own connection and closes it again, so a caller sees only what
 * others have committed. Failures come out as std::runtime_error.
 */
#include "TemporaryDatabase.h"

#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

using Handle = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

Handle open(const std::filesystem::path& file)
{
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it must still be closed.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file.string());
  }
  // Waits up to 30 seconds for a lock held by another connection instead of failing at once.
  sqlite3_busy_timeout(db, 30000);
  return Handle(db, &sqlite3_close);
}

} // namespace

TemporaryDatabase::TemporaryDatabase()
{
  std::string pattern = (std::filesystem::temp_directory_path() / "dbo-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot create a temporary folder");
  folder_ = pattern;
  file_ = folder_ / "test.db";
}

TemporaryDatabase::~TemporaryDatabase()
{
  std::error_code ignored;
  // Removing the folder also takes the journal files beside the database. The error code keeps the
  // destructor from throwing.
  std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> TemporaryDatabase::rows(const std::string& sql) const
{
  Handle db = open(file_);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db.get()));
  std::vector<std::string> result;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      if (i)
        row += '|';
      auto text = sqlite3_column_text(statement, i);
      row += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    result.push_back(row);
  }
  // Must come before the handle goes out of scope, because sqlite3_close refuses to close a
  // connection with open statements.
  sqlite3_finalize(statement);
  return result;
}

std::string TemporaryDatabase::value(const std::string& sql) const
{
  auto result = rows(sql);
  if (result.size() != 1)
    throw std::runtime_error("expected one row from " + sql);
  return result.front();
}

void TemporaryDatabase::execute(const std::string& sql) const
{
  Handle db = open(file_);
  char* error = nullptr;
  if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

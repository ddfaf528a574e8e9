/*
 * Creates a SQLite file in a temporary folder, lets a BlogSession make the tables through the
 * pool, and answers queries over a connection opened for that call alone. Such reads see only
 * committed data, so a test has to end its transaction before it checks rows here.
 */
#include "BlogDatabase.h"

#include "blog/model/BlogSession.h"

#include <sqlite3.h>

#include <cstdlib>
#include <stdexcept>

BlogDatabase::BlogDatabase()
{
  std::string pattern = (std::filesystem::temp_directory_path() / "blog-model-XXXXXX").string();
  // mkdtemp writes the final name over the six X characters, so it needs the string's own writable
  // buffer.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot create a temporary folder");
  folder_ = pattern;
  file_ = folder_ / "blog.db";
  pool_ = BlogSession::openConnectionPool(file_.string());
  BlogSession session(*pool_);
  session.createTables();
}

BlogDatabase::~BlogDatabase()
{
  // The pool goes first, so that its connections are closed before their file is removed.
  pool_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> BlogDatabase::rows(const std::string& sql) const
{
  sqlite3* db = nullptr;
  if (sqlite3_open(file_.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file_.string());
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error("prepare failed: " + message);
  }
  std::vector<std::string> result;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      // A row holding 1 and NULL becomes "1|NULL".
      if (i)
        row += '|';
      auto text = sqlite3_column_text(statement, i);
      row += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    result.push_back(row);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return result;
}

std::string BlogDatabase::value(const std::string& sql) const
{
  auto result = rows(sql);
  // No row is as much an error as several.
  if (result.size() != 1)
    throw std::runtime_error("expected one row from " + sql);
  return result.front();
}

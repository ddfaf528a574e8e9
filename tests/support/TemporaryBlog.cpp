/*
 * Sets up a throwaway blog database on disk for a test and reads it back. Both constructors make
 * the folder first, since the database and the server's configuration live in it, then open the
 * pool that later steps share. The default one also builds a server before preparing the database,
 * so the preparation runs with that configuration in place. Reads open their own SQLite connection
 * for each call and bypass the pool.
 */
#include "support/TemporaryBlog.h"

#include "blog/model/BlogSchema.h"
#include "blog/model/BlogSession.h"

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::filesystem::path makeFolder()
{
  // mkdtemp overwrites the six X's in this string, so the same buffer is the template and then the
  // returned path.
  std::string pattern = (std::filesystem::temp_directory_path() / "blog-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot create a temporary folder in " +
                             std::filesystem::temp_directory_path().string());
  return pattern;
}

} // namespace

TemporaryBlog::TemporaryBlog(std::optional<std::string> adminPassword)
    : folder_(makeFolder()), file_(folder_ / "blog.db")
{
  reconfigure(std::move(adminPassword));
  pool_ = BlogSession::openConnectionPool(file_.string());
  startLog_ = prepare();
}

TemporaryBlog::TemporaryBlog(WithTables) : folder_(makeFolder()), file_(folder_ / "blog.db")
{
  pool_ = BlogSession::openConnectionPool(file_.string());
  BlogSession session(*pool_);
  BlogSchema::create(session);
}

std::string TemporaryBlog::prepare()
{
  std::ostringstream log;
  BlogSession::prepareDatabase(*pool_, log);
  return log.str();
}

TemporaryBlog::~TemporaryBlog()
{
  // Reset by hand because members are destroyed in reverse order of declaration, which would drop
  // the pool before the server.
  server_.reset();
  pool_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

Wt::WServer& TemporaryBlog::reconfigure(std::optional<std::string> adminPassword)
{
  // Needed before make_unique below, which would otherwise construct the second server while the
  // first still exists.
  server_.reset();
  const std::filesystem::path config = folder_ / "wt_config.xml";
  {
    // The inner block closes the stream, so the configuration is flushed to disk before the server
    // is given its path.
    std::ofstream out(config);
    out << "<server><application-settings location=\"*\"><properties>";
    if (adminPassword)
      out << "<property name=\"blog-admin-password\">" << *adminPassword << "</property>";
    out << "</properties></application-settings></server>";
  }
  std::vector<std::string> arguments = {"orvanta-tests",
                                        "--docroot",
                                        ORVANTA_SOURCE_DIR "/docroot",
                                        "--approot",
                                        folder_.string(),
                                        "-c",
                                        config.string(),
                                        "--http-address",
                                        "127.0.0.1",
                                        "--http-port",
                                        "0"};
  // These pointers refer into the strings of arguments, which must stay unchanged while they are
  // used. The count passed is 11, without the closing null.
  std::vector<char*> argv;
  for (auto& a : arguments)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  server_ = std::make_unique<Wt::WServer>(static_cast<int>(arguments.size()), argv.data());
  BlogSession::configureAuthServices();
  return *server_;
}

std::vector<std::string> TemporaryBlog::rows(const std::string& sql) const
{
  sqlite3* db = nullptr;
  if (sqlite3_open(file_.c_str(), &db) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it must still be closed.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file_.string());
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error("cannot prepare \"" + sql + "\": " + message);
  }
  std::vector<std::string> result;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      // A row of 1, NULL and x becomes "1|NULL|x".
      if (i)
        row += '|';
      auto text = sqlite3_column_text(statement, i);
      row += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    result.push_back(row);
  }
  // Copied before finalizing and closing, which can invalidate the text; the throw waits until
  // both are released.
  const std::string message = sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  if (step != SQLITE_DONE)
    throw std::runtime_error("\"" + sql + "\" failed: " + message);
  return result;
}

std::string TemporaryBlog::value(const std::string& sql) const
{
  auto result = rows(sql);
  if (result.size() != 1)
    throw std::runtime_error("expected one row from " + sql);
  return result.front();
}

std::string TemporaryBlog::fileContents() const
{
  std::ifstream in(file_, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

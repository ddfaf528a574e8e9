/*
 * Keeps a connection's prepared statements in a cache keyed by their SQL text and lends each one
 * to a single user at a time. ScopedStatement borrows through getStatement() and gives back in its
 * destructor, so an exception cannot leave a finished borrower's statement marked as in use.
 * Properties live beside the cache, and one of them switches query logging.
 */
#include <Wt/Dbo/SqlConnection.h>

#include <Wt/Dbo/SqlStatement.h>

#include "core/Log.h"

#include <algorithm>
#include <cctype>

namespace Wt {
namespace Dbo {

namespace {

bool sameName(const std::string& a, const std::string& b)
{
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

} // namespace

SqlConnection::~SqlConnection() = default;

// The query must select kind and name in that order and end inside an open "in (" list: two names
// append "lower(?), lower(?))". An empty name list returns a default object without touching the
// database.
SqlConnection::SchemaObject SqlConnection::firstSchemaObject(const std::string& query,
                                                             const std::vector<std::string>& names)
{
  if (names.empty())
    return {};
  std::string sql = query;
  for (std::size_t i = 0; i < names.size(); ++i)
    sql += i ? ", lower(?)" : "lower(?)";
  ScopedStatement statement(*this, sql + ")");
  for (std::size_t i = 0; i < names.size(); ++i)
    statement->bind(static_cast<int>(i), names[i]);
  statement->execute();
  std::vector<SchemaObject> found;
  while (statement->nextRow()) {
    SchemaObject object;
    statement->getResult(0, &object.kind);
    statement->getResult(1, &object.name);
    found.push_back(object);
  }
  // The order of names decides, not the order of rows: for names b, a and rows a, b the result is
  // b.
  for (const auto& name : names)
    for (const auto& object : found)
      if (sameName(name, object.name))
        return object;
  return {};
}

// A statement holds one result at a time, so nested use of the same SQL gets a second cache entry
// instead of disturbing the rows still being read.
SqlStatement* SqlConnection::getStatement(const std::string& sql)
{
  auto [first, last] = statements_.equal_range(sql);
  for (auto i = first; i != last; ++i) {
    if (!i->second.inUse) {
      i->second.inUse = true;
      return i->second.statement.get();
    }
  }
  auto i = statements_.emplace(sql, CachedStatement{prepareStatement(sql), true});
  return i->second.statement.get();
}

void SqlConnection::returnStatement(SqlStatement* statement)
{
  auto [first, last] = statements_.equal_range(statement->sql());
  for (auto i = first; i != last; ++i) {
    if (i->second.statement.get() == statement) {
      i->second.inUse = false;
      return;
    }
  }
}

void SqlConnection::setProperty(const std::string& name, const std::string& value)
{
  properties_[name] = value;
  if (name == "show-queries")
    showQueries_ = value == "true";
}

void SqlConnection::logStatement(std::string_view sql) const
{
  if (showQueries_ && detail::logEnabled(detail::LogLevel::Debug))
    detail::log(detail::LogLevel::Debug, sql);
}

std::string SqlConnection::property(const std::string& name) const
{
  auto i = properties_.find(name);
  return i == properties_.end() ? std::string() : i->second;
}

void SqlConnection::copyProperties(const SqlConnection& other)
{
  // Going through setProperty() keeps showQueries_ in step with the copied "show-queries" value.
  for (const auto& [name, value] : other.properties_)
    setProperty(name, value);
}

ScopedStatement::ScopedStatement(SqlConnection& connection, const std::string& sql)
    : connection_(connection), statement_(connection.getStatement(sql))
{
  statement_->reset();
}

ScopedStatement::~ScopedStatement()
{
  try {
    statement_->reset();
  } catch (...) {
    // A failed reset leaves the statement unusable only until the next reset; nothing to do.
  }
  connection_.returnStatement(statement_);
}

} // namespace Dbo
} // namespace Wt

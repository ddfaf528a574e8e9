/*
 * Turns the description of a mapped class into SQL and keeps the table of its loaded objects by
 * id. ensureInitialized() has to run before the stored statements are used, since it fills the
 * columns they are built from. Creating a table describes the class anew, with a connection that
 * supplies the database's own types.
 */
#include <Wt/Dbo/detail/Mapping.h>

#include <Wt/Dbo/Field.h>
#include <Wt/Dbo/SqlConnection.h>
#include <Wt/Dbo/detail/MetaDbo.h>

#include "dbo/ShrinkToFit.h"

namespace Wt {
namespace Dbo {
namespace detail {

std::string quote(const std::string& identifier)
{
  // Every session builds its statements from quoted names, so this runs per request.
  std::string result;
  result.reserve(identifier.size() + 2);
  result += '"';
  // An embedded quote is doubled, as SQL requires: a"b becomes "a""b".
  for (char c : identifier) {
    if (c == '"')
      result += '"';
    result += c;
  }
  result += '"';
  return result;
}

namespace {

std::string constraintActions(int constraints)
{
  std::string result;
  // Cascade wins when both flags of a pair are set, as a clause may name one action only.
  if (constraints & OnDeleteCascade)
    result += " on delete cascade";
  else if (constraints & OnDeleteSetNull)
    result += " on delete set null";
  if (constraints & OnUpdateCascade)
    result += " on update cascade";
  else if (constraints & OnUpdateSetNull)
    result += " on update set null";
  return result;
}

} // namespace

void MappingBase::ensureInitialized(Session& session)
{
  if (initialized_)
    return;
  describe(session, nullptr, columns_, joins_);
  initialized_ = true;

  std::string table = quote(tableName_);
  selectSql_ = "select " + selectList() + " from " + table;
  selectByIdSql_ = selectSql_ + " where \"id\" = ?";

  // The three lists grow in step, so the order of columns_ is also the order of the parameters,
  // with the version first. For columns a and b, an update takes version, a, b, then the id and
  // the version to match.
  std::string names = "\"version\"", placeholders = "?", assignments = "\"version\" = ?";
  for (const auto& column : columns_) {
    names += ", " + quote(column.name);
    placeholders += ", ?";
    assignments += ", " + quote(column.name) + " = ?";
  }
  insertSql_ = "insert into " + table + " (" + names + ") values (" + placeholders + ")";
  // Matching on the version as well makes the statement affect no row when another session has
  // changed or deleted it.
  updateSql_ = "update " + table + " set " + assignments + " where \"id\" = ? and \"version\" = ?";
  deleteSql_ = "delete from " + table + " where \"id\" = ? and \"version\" = ?";
}

std::string MappingBase::selectList(const std::string& alias) const
{
  std::string prefix = alias.empty() ? std::string() : alias + ".";
  std::string result = prefix + "\"id\", " + prefix + "\"version\"";
  for (const auto& column : columns_)
    result += ", " + prefix + quote(column.name);
  return result;
}

std::string MappingBase::createTableSql(Session& session, SqlConnection& connection) const
{
  std::vector<ColumnInfo> columns;
  std::vector<JoinInfo> joins;
  describe(session, &connection, columns, joins);

  std::string sql = "create table " + quote(tableName_) + " (\n";
  sql += "  \"id\" " + connection.autoincrementKeyType() + ",\n";
  sql += "  \"version\" integer not null";
  for (const auto& column : columns)
    sql += ",\n  " + quote(column.name) + " " + column.sqlType;
  // Constraints need a second pass because they follow all column definitions.
  for (const auto& column : columns) {
    if (column.foreignTable.empty())
      continue;
    // Deferred checking waits until commit, so rows that refer to each other can be inserted in
    // either order.
    sql += ",\n  constraint " + quote("fk_" + tableName_ + "_" + column.relationName) +
           " foreign key (" + quote(column.name) + ") references " + quote(column.foreignTable) +
           " (\"id\")" + constraintActions(column.constraints) + " deferrable initially deferred";
  }
  return sql + "\n)";
}

MetaDboBase* MappingBase::find(long long id) const
{
  auto i = objects_.find(id);
  return i == objects_.end() ? nullptr : i->second;
}

void MappingBase::registerObject(long long id, MetaDboBase* object)
{
  objects_[id] = object;
}

void MappingBase::unregisterObject(long long id, MetaDboBase* object)
{
  // The entry goes only if it still holds this object; another one may have been registered under
  // the same id since.
  auto i = objects_.find(id);
  if (i == objects_.end() || i->second != object)
    return;
  objects_.erase(i);
  shrinkToFitAfterErase(objects_);
}

} // namespace detail
} // namespace Dbo
} // namespace Wt

#ifndef WT_DBO_DETAIL_MAPPING_H
#define WT_DBO_DETAIL_MAPPING_H

#include <string>
#include <unordered_map>
#include <vector>

namespace Wt {
namespace Dbo {

class Session;
class SqlConnection;

namespace detail {

class MetaDboBase;

// One mapped column besides "id" and "version".
struct ColumnInfo {
  std::string name;
  std::string sqlType;
  std::string foreignTable; // empty for a plain field
  std::string relationName; // the belongsTo() name of a foreign key
  int constraints = 0;
};

// A many-to-many relation: its join table and the two tables it joins.
struct JoinInfo {
  std::string joinTable;
  std::string selfTable;
  std::string otherTable;
};

// What a session knows about one mapped class: its table, its columns, the statements that
// read and write it, and the objects of the session loaded from it (the identity map).
class MappingBase {
public:
  explicit MappingBase(std::string tableName) : tableName_(std::move(tableName)) {}
  virtual ~MappingBase() = default;

  const std::string& tableName() const { return tableName_; }

  // The columns are known once the class's persist() has run on a default object; that
  // needs every class to be mapped, so it happens on first use.
  void ensureInitialized(Session& session);
  bool initialized() const { return initialized_; }

  const std::vector<ColumnInfo>& columns() const { return columns_; }
  const std::vector<JoinInfo>& joins() const { return joins_; }

  // "id", "version" and the columns, quoted and separated by commas, optionally qualified.
  std::string selectList(const std::string& alias = std::string()) const;
  int columnCount() const { return static_cast<int>(columns_.size()) + 2; }

  const std::string& selectSql() const { return selectSql_; }
  const std::string& selectByIdSql() const { return selectByIdSql_; }
  const std::string& insertSql() const { return insertSql_; }
  const std::string& updateSql() const { return updateSql_; }
  const std::string& deleteSql() const { return deleteSql_; }
  std::string createTableSql(Session& session, SqlConnection& connection) const;

  MetaDboBase* find(long long id) const;
  void registerObject(long long id, MetaDboBase* object);
  void unregisterObject(long long id, MetaDboBase* object);

protected:
  // Runs the class's persist() with a SchemaAction on a default object.
  virtual void describe(Session& session, SqlConnection* connection,
                        std::vector<ColumnInfo>& columns, std::vector<JoinInfo>& joins) const = 0;

private:
  std::string tableName_;
  bool initialized_ = false;
  std::vector<ColumnInfo> columns_;
  std::vector<JoinInfo> joins_;
  std::string selectSql_, selectByIdSql_, insertSql_, updateSql_, deleteSql_;
  std::unordered_map<long long, MetaDboBase*> objects_;
};

template <class C> class Mapping : public MappingBase {
public:
  using MappingBase::MappingBase;

protected:
  void describe(Session& session, SqlConnection* connection, std::vector<ColumnInfo>& columns,
                std::vector<JoinInfo>& joins) const override;
};

// Quotes an SQL identifier.
std::string quote(const std::string& identifier);

} // namespace detail
} // namespace Dbo
} // namespace Wt

#endif

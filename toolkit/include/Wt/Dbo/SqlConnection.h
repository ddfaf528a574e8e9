#ifndef WT_DBO_SQL_CONNECTION_H
#define WT_DBO_SQL_CONNECTION_H

#include <Wt/Dbo/SqlDateTimeType.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Wt {
namespace Dbo {

class SqlStatement;

/// A connection to a database.
///
/// A connection is used by one thread at a time (a session, or a pool that hands it to one
/// session at a time). It keeps the statements it has prepared, keyed by their SQL, so that
/// a statement that runs again is not prepared again.
///
/// Properties: "show-queries" set to "true" writes every statement that runs to the toolkit's
/// log at level `debug` (so only when the log level is `debug`), with its placeholders and
/// never with the bound values.
class SqlConnection {
public:
  virtual ~SqlConnection();

  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  /// A new connection to the same database with the same properties (used by pools).
  virtual std::unique_ptr<SqlConnection> clone() const = 0;

  /// Runs one statement without parameters and without results.
  virtual void executeSql(const std::string& sql) = 0;

  virtual void startTransaction() = 0;
  virtual void commitTransaction() = 0;
  virtual void rollbackTransaction() = 0;

  /// A statement for `sql`, prepared once and then reused. The connection keeps ownership;
  /// the statement stays valid until the connection is destroyed. The caller must `reset()` it
  /// before use. A statement that is still in use (see `ScopedStatement`) is not handed out
  /// twice: a second user of the same SQL gets its own statement.
  SqlStatement* getStatement(const std::string& sql);

  /// Marks a statement obtained from `getStatement` as free again.
  void returnStatement(SqlStatement* statement);

  /// Prepares a new statement that the caller owns.
  virtual std::unique_ptr<SqlStatement> prepareStatement(const std::string& sql) = 0;

  /// For a database that lets readers go on without the write lock: when the open transaction
  /// has only read so far and no statement is in use, begins it again holding the write lock
  /// and returns true (what was read may have changed since). Otherwise does nothing and
  /// returns false. Throws `Exception` when the write lock cannot be had.
  virtual bool restartForWriting() { return false; }

  /// A table, index or view of the database.
  struct SchemaObject {
    std::string kind; // "table", "index", "view"; empty for none
    std::string name;
  };

  /// The first of `names`, in their order, that the database already has as a table, index
  /// or view (names compare without regard to ASCII case). Reads only; needs no write lock.
  virtual SchemaObject findSchemaObject(const std::vector<std::string>& names) = 0;

  /// Holds, until the open transaction ends, a lock that the same call on every other
  /// connection to the database waits for, so that checking for tables and creating them
  /// (with any first content) happens in one connection at a time, also across processes.
  /// Call it first in the transaction. Throws `Exception` when the lock cannot be had.
  virtual void lockForSchemaChange() = 0;

  void setProperty(const std::string& name, const std::string& value);
  std::string property(const std::string& name) const;

  /// Whether "show-queries" is "true"; checked on every statement, so kept as a flag.
  bool showQueries() const { return showQueries_; }

  /// Logs `sql` when "show-queries" is "true" and the log level is `debug` (backends call it
  /// before running a statement). Costs a flag and a level check otherwise.
  void logStatement(std::string_view sql) const;

  /// The SQL column type used for a kind of date or time value.
  virtual std::string dateTimeType(SqlDateTimeType type) const = 0;

  /// The column definition of a surrogate key that the database assigns.
  virtual std::string autoincrementKeyType() const = 0;

  /// What follows the insert of a mapped table so that it yields the new key as a result row
  /// (PostgreSQL's `returning "id"`); empty when the backend reports the key by itself.
  virtual std::string autoincrementInsertSuffix() const { return std::string(); }

protected:
  SqlConnection() = default;

  /// Copies the properties of `other` (for `clone()`).
  void copyProperties(const SqlConnection& other);

  /// For `findSchemaObject`: runs `query`, a select of (kind, name) rows that ends in
  /// "lower(name) in (", with one `lower(?)` for each of `names`, and picks the
  /// first of `names`, in their order, among the rows (none for no names). Throws what the
  /// statement throws.
  SchemaObject firstSchemaObject(const std::string& query, const std::vector<std::string>& names);

private:
  struct CachedStatement {
    std::unique_ptr<SqlStatement> statement;
    bool inUse = false;
  };

  std::map<std::string, std::string> properties_;
  bool showQueries_ = false;
  std::multimap<std::string, CachedStatement> statements_;
};

/// Borrows a cached statement of a connection for one use: resets it on entry and hands it
/// back on exit, so that a nested use of the same SQL gets a statement of its own.
class ScopedStatement {
public:
  ScopedStatement(SqlConnection& connection, const std::string& sql);
  ~ScopedStatement();

  ScopedStatement(const ScopedStatement&) = delete;
  ScopedStatement& operator=(const ScopedStatement&) = delete;

  SqlStatement* operator->() const { return statement_; }
  SqlStatement& operator*() const { return *statement_; }
  SqlStatement* get() const { return statement_; }

private:
  SqlConnection& connection_;
  SqlStatement* statement_;
};

} // namespace Dbo
} // namespace Wt

#endif

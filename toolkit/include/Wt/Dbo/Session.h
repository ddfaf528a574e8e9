#ifndef WT_DBO_SESSION_H
#define WT_DBO_SESSION_H

#include <Wt/Dbo/detail/Mapping.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_set>
#include <vector>

namespace Wt {
namespace Dbo {

class SqlConnection;
class SqlConnectionPool;
class SqlStatement;
class Transaction;
template <class C> class ptr;
template <class Result> class Query;

namespace detail {
class MetaDboBase;
class SessionRecovery;
template <class C> class MetaDbo;
} // namespace detail

/// A unit of work with the database: the mapping of classes to tables, the objects loaded
/// or added by this session (one object per row), their unflushed changes, and the current
/// transaction.
///
/// Every database access happens inside a `Transaction` on the session. The session takes a
/// connection (its own, or one from its pool) when the transaction first needs the database,
/// and gives a pool's connection back when the outermost transaction ends.
///
/// A failed transaction leaves nothing behind. When the database transaction rolls back
/// (explicitly, by an exception unwinding a `Transaction`, or because its commit failed),
/// every change made through the session since the last commit is discarded, also changes
/// made outside a transaction that it would have written:
///  - a modified object gets back its content, key and version as they were when it was
///    first changed (in place: references to the object stay valid); an object of a class
///    that cannot be copied is read again on next use instead;
///  - a removed object is stored again as far as the session knows, with its content;
///  - a new object leaves the session: its ptrs stay valid and keep the object with the
///    values it was given, but it is transient again (no key, no session, empty
///    collections) and can be added again;
///  - the session is usable at once for the next transaction, which does not retry any of it.
///
/// A session made while an application session's code runs (as the application's own
/// sessions are) also takes part in that session's recovery from a failed event: when an
/// event handler throws, whatever is still uncommitted is discarded the same way, and a
/// transaction still held open is rolled back.
///
/// A session is not thread-safe: use it on one thread at a time. `ptr`s to its objects must
/// not be used after it is destroyed except to read objects already loaded.
class Session {
public:
  Session();
  virtual ~Session();

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Uses one connection of the session's own.
  void setConnection(std::unique_ptr<SqlConnection> connection);

  /// Takes connections from a pool, which must outlive the session.
  void setConnectionPool(SqlConnectionPool& pool);

  /// Maps class C to a table; C needs a default constructor and a member
  /// `template <class Action> void persist(Action& a)`. Map every class before first use.
  template <class C> void mapClass(const char* tableName);

  /// The table of a mapped class. Throws `Exception` when C is not mapped.
  template <class C> const std::string& tableName() const;

  /// Creates the tables of all mapped classes (and the join tables of many-to-many relations),
  /// in its own (possibly nested) transaction. Throws `Exception` naming the first table (or
  /// index) that exists already, e.g. `table "comment" already exists`; that check only reads,
  /// so on an existing database it neither waits for nor blocks writers.
  void createTables();

  /// The SQL that `createTables()` runs, one statement per element.
  std::vector<std::string> tableCreationSql();

  /// Adds a new object to the session: the next flush inserts it. Returns the ptr.
  template <class C> ptr<C> add(ptr<C>& object);
  template <class C> ptr<C> add(std::unique_ptr<C> object);
  template <class C, typename... Args> ptr<C> addNew(Args&&... args);

  /// The object with key `id`, read now. Throws `ObjectNotFoundException` when there is no
  /// such row. Needs an active transaction.
  template <class C> ptr<C> load(long long id);

  /// A query for objects of class C; `where` is SQL that follows "from <table>", such as
  /// "where state = ? order by date desc limit 10".
  template <class C> Query<ptr<C>> find(const std::string& where = std::string());

  /// A query from SQL that starts with "select". For a `ptr<C>` result the select list is
  /// the alias (or table name) of C's table, e.g.
  /// "select u from \"user\" u join token t on u.id = t.user_id".
  template <class Result> Query<Result> query(const std::string& sql);

  /// Writes all unflushed changes (inserts, updates, deletes). Needs an active transaction.
  /// Throws `StaleObjectException` when another session changed a row this one updates.
  void flush();

  /// Forgets all unflushed changes: new objects leave the session, modified or removed ones
  /// are read again on next use. What the open transaction has already written stays in it.
  void discardUnflushed();

  // For the mapping layer (ptr, collections, queries, actions).
  SqlConnection& connection();
  template <class C> detail::MappingBase& mapping();
  template <class C> ptr<C> loadLazy(long long id);
  template <class C> ptr<C> loadRow(SqlStatement& statement, int column);
  void attach(detail::MetaDboBase& object);
  void markDirty(detail::MetaDboBase& object);
  void markRemoved(detail::MetaDboBase& object);
  void discard(detail::MetaDboBase& object);
  void flushObject(detail::MetaDboBase& object);
  void prune(detail::MetaDboBase& object) noexcept;
  bool transactionActive() const;

private:
  friend class Transaction;
  friend class detail::SessionRecovery;

  // The name of a table or index of the schema and how to make the statement that creates it
  // (needs an active transaction).
  struct SchemaStatement {
    std::string name;
    std::function<std::string()> sql;
  };

  SqlConnectionPool* pool_ = nullptr;
  std::unique_ptr<SqlConnection> ownConnection_;
  std::vector<std::unique_ptr<detail::MappingBase>> mappings_;
  std::map<std::type_index, detail::MappingBase*> mappingByType_;

  std::unordered_set<detail::MetaDboBase*> attached_; // every live object of this session
  std::vector<detail::MetaDboBase*> dirty_;           // each holds a reference
  std::vector<detail::MetaDboBase*> changed_;         // changed since the last commit; references

  // The transaction shared by nested Transaction objects.
  int transactionDepth_ = 0;
  bool rolledBack_ = false;               // by a nested transaction; the outer ones can only end
  std::unique_ptr<SqlConnection> pooled_; // taken from the pool for this transaction
  SqlConnection* active_ = nullptr;       // the connection with an open SQL transaction

  // Registered with the application session the session was made in, if any.
  std::unique_ptr<detail::SessionRecovery> recovery_;

  detail::MappingBase& mappingOf(std::type_index type, const char* name) const;
  std::vector<SchemaStatement> schema();
  std::vector<detail::MappingBase*> mappingsReferencedFirst();
  void prepareChange(detail::MetaDboBase& object);
  void track(detail::MetaDboBase& object);
  void untrack(detail::MetaDboBase& object) noexcept;
  void leave(detail::MetaDboBase& object) noexcept;
  void revertChanges() noexcept;
  void recoverFromFailedEvent() noexcept;
  void forgetChanges() noexcept;
  void enterLevel();
  bool commitLevel();
  void rollbackLevel() noexcept;
  void leaveLevel() noexcept;
  void rollbackDatabase() noexcept;
  void compactDirty() noexcept;
  void releaseConnection() noexcept;
};

} // namespace Dbo
} // namespace Wt

#endif

#include <Wt/Dbo/Dbo.h>

#include <Wt/Dbo/Session.h>

#include <Wt/Dbo/Dbo.h>

#include "core/FailedEventRecovery.h"
#include "dbo/ShrinkToFit.h"

#include <algorithm>
#include <set>

namespace Wt {
namespace Dbo {

using detail::MetaDboBase;

namespace detail {

// The session's membership in the recoveries of the application session it was made in.
class SessionRecovery : public Wt::detail::FailedEventRecovery {
public:
  explicit SessionRecovery(Session& session)
      : session_(session), registry_(Wt::detail::FailedEventRecoveries::current())
  {
    if (auto registry = registry_.lock())
      registry->add(this);
  }

  ~SessionRecovery()
  {
    if (auto registry = registry_.lock())
      registry->remove(this);
  }

  SessionRecovery(const SessionRecovery&) = delete;
  SessionRecovery& operator=(const SessionRecovery&) = delete;

  void recoverFromFailedEvent() noexcept override { session_.recoverFromFailedEvent(); }

private:
  Session& session_;
  std::weak_ptr<Wt::detail::FailedEventRecoveries> registry_;
};

} // namespace detail

Session::Session() : recovery_(std::make_unique<detail::SessionRecovery>(*this)) {}

Session::~Session()
{
  recovery_.reset();
  if (active_)
    rollbackDatabase();
  for (MetaDboBase* object : dirty_)
    object->state_ &= ~(MetaDboBase::NeedsSave | MetaDboBase::NeedsDelete);
  auto dirty = std::move(dirty_);
  for (MetaDboBase* object : dirty)
    object->decRef();
  forgetChanges();
  // Objects still held by ptrs outlive the session: they keep what is loaded, nothing more.
  for (MetaDboBase* object : attached_)
    object->detach();
}

void Session::setConnection(std::unique_ptr<SqlConnection> connection)
{
  ownConnection_ = std::move(connection);
  pool_ = nullptr;
}

void Session::setConnectionPool(SqlConnectionPool& pool)
{
  pool_ = &pool;
  ownConnection_.reset();
}

detail::MappingBase& Session::mappingOf(std::type_index type, const char* name) const
{
  auto i = mappingByType_.find(type);
  if (i == mappingByType_.end())
    throw Exception(std::string("Dbo: class ") + name +
                    " is not mapped: call Session::mapClass() for it first");
  return *i->second;
}

std::vector<std::string> Session::tableCreationSql()
{
  Transaction transaction(*this);
  std::vector<std::string> result;
  for (const auto& statement : schema())
    result.push_back(statement.sql());
  transaction.commit();
  return result;
}

std::vector<Session::SchemaStatement> Session::schema()
{
  std::vector<SchemaStatement> result;
  std::vector<detail::JoinInfo> joins;
  std::set<std::string> joinNames;
  for (detail::MappingBase* m : mappingsReferencedFirst())
    result.push_back(
        {m->tableName(), [this, m] { return m->createTableSql(*this, connection()); }});
  for (auto& mapping : mappings_)
    for (const auto& join : mapping->joins())
      if (joinNames.insert(join.joinTable).second)
        joins.push_back(join);
  using detail::quote;
  for (const auto& join : joins) {
    std::string self = join.selfTable + "_id", other = join.otherTable + "_id";
    result.push_back({join.joinTable, [join, self, other] {
                        auto key = [&](const std::string& column, const std::string& table) {
                          return ",\n  constraint " + quote("fk_" + join.joinTable + "_" + table) +
                                 " foreign key (" + quote(column) + ") references " + quote(table) +
                                 " (\"id\") on delete cascade deferrable initially deferred";
                        };
                        return "create table " + quote(join.joinTable) + " (\n  " + quote(self) +
                               " bigint not null,\n  " + quote(other) +
                               " bigint not null,\n  primary key (" + quote(self) + ", " +
                               quote(other) + ")" + key(self, join.selfTable) +
                               key(other, join.otherTable) + "\n)";
                      }});
    for (const auto& [column, table] :
         {std::pair{self, join.selfTable}, {other, join.otherTable}}) {
      std::string index = join.joinTable + "_" + table;
      result.push_back({index, [index, column = column, joinTable = join.joinTable] {
                          return "create index " + quote(index) + " on " + quote(joinTable) + " (" +
                                 quote(column) + ")";
                        }});
    }
  }
  return result;
}

std::vector<detail::MappingBase*> Session::mappingsReferencedFirst()
{
  // A foreign key may only name a table that exists already on some databases (PostgreSQL),
  // so each table comes after the tables it refers to, otherwise in the order of mapping.
  std::vector<detail::MappingBase*> pending, result;
  for (auto& mapping : mappings_) {
    mapping->ensureInitialized(*this);
    pending.push_back(mapping.get());
  }
  std::set<std::string> placed, mapped;
  for (detail::MappingBase* m : pending)
    mapped.insert(m->tableName());
  while (!pending.empty()) {
    auto ready = std::find_if(pending.begin(), pending.end(), [&](detail::MappingBase* m) {
      return std::all_of(m->columns().begin(), m->columns().end(), [&](const auto& column) {
        return column.foreignTable.empty() || column.foreignTable == m->tableName() ||
               placed.count(column.foreignTable) || !mapped.count(column.foreignTable);
      });
    });
    if (ready == pending.end()) // references in a circle: the database must accept them
      ready = pending.begin();
    placed.insert((*ready)->tableName());
    result.push_back(*ready);
    pending.erase(ready);
  }
  return result;
}

void Session::createTables()
{
  Transaction transaction(*this);
  std::vector<SchemaStatement> statements = schema();
  std::vector<std::string> names;
  for (const auto& statement : statements)
    names.push_back(statement.name);
  // Checked first, so that a database that has its tables (every start but the first) is
  // refused without building the SQL and without waiting for the write lock that a failing
  // "create table" would take.
  auto existing = connection().findSchemaObject(names);
  if (!existing.kind.empty())
    throw Exception("Dbo: cannot create the tables: " + existing.kind + " \"" + existing.name +
                    "\" already exists");
  for (const auto& statement : statements)
    connection().executeSql(statement.sql());
  transaction.commit();
}

SqlConnection& Session::connection()
{
  if (transactionDepth_ == 0)
    throw Exception("Dbo: no active transaction: every database access needs a "
                    "Wt::Dbo::Transaction on the session");
  if (rolledBack_)
    throw Exception("Dbo: the transaction was rolled back by a nested transaction; end it "
                    "before using the session again");
  if (!active_) {
    SqlConnection* connection = ownConnection_.get();
    if (!connection && pool_) {
      pooled_ = pool_->getConnection();
      connection = pooled_.get();
    }
    if (!connection)
      throw Exception("Dbo: the session has no connection: call setConnection() or "
                      "setConnectionPool() first");
    try {
      connection->startTransaction();
    } catch (...) {
      releaseConnection();
      throw;
    }
    active_ = connection;
  }
  return *active_;
}

bool Session::transactionActive() const
{
  return transactionDepth_ > 0 && !rolledBack_;
}

void Session::flush()
{
  if (dirty_.empty())
    return;
  try {
    // Flushing one object may add others (objects it refers to), so the size is re-read.
    for (std::size_t i = 0; i < dirty_.size(); ++i)
      dirty_[i]->flush();
  } catch (...) {
    compactDirty();
    throw;
  }
  compactDirty();
}

void Session::flushObject(MetaDboBase& object)
{
  if (!(object.state_ & MetaDboBase::Saving))
    object.flush();
}

void Session::compactDirty() noexcept
{
  std::vector<MetaDboBase*> clean;
  auto end = std::remove_if(dirty_.begin(), dirty_.end(), [&](MetaDboBase* object) {
    if (object->isDirty())
      return false;
    clean.push_back(object);
    return true;
  });
  dirty_.erase(end, dirty_.end());
  for (MetaDboBase* object : clean)
    object->decRef();
}

void Session::attach(MetaDboBase& object)
{
  attached_.insert(&object);
}

void Session::markDirty(MetaDboBase& object)
{
  if (object.isDirty())
    return;
  prepareChange(object);
  track(object);
  object.state_ |= MetaDboBase::NeedsSave;
  object.incRef();
  dirty_.push_back(&object);
}

void Session::markRemoved(MetaDboBase& object)
{
  if (!object.isDirty()) {
    prepareChange(object);
    track(object);
    object.incRef();
    dirty_.push_back(&object);
  }
  object.state_ = (object.state_ & ~MetaDboBase::NeedsSave) | MetaDboBase::NeedsDelete;
}

void Session::prepareChange(MetaDboBase& object)
{
  // The first change of a stored object in a transaction that has only read takes the write
  // lock now, before the caller computes new values from the object; as that means beginning
  // again on a newer snapshot, the object is read again, so that the change starts from its
  // current row. A new object needs no such care: its insert takes the lock when it runs.
  if (object.isPersisted() && active_ && !rolledBack_ && active_->restartForWriting())
    object.refresh();
}

void Session::discard(MetaDboBase& object)
{
  // Held while it may leave the session, which can drop the last other reference.
  object.incRef();
  bool wasDirty = object.isDirty();
  object.state_ &= ~(MetaDboBase::NeedsSave | MetaDboBase::NeedsDelete);
  if (wasDirty) {
    dirty_.erase(std::find(dirty_.begin(), dirty_.end(), &object));
    object.decRef();
  }
  if (!object.isPersisted())
    leave(object);
  object.decRef();
}

void Session::discardUnflushed()
{
  auto dirty = std::move(dirty_);
  dirty_.clear();
  for (MetaDboBase* object : dirty) {
    object->state_ &= ~(MetaDboBase::NeedsSave | MetaDboBase::NeedsDelete);
    if (object->isPersisted())
      object->unload();
    else
      leave(*object);
  }
  for (MetaDboBase* object : dirty)
    object->decRef();
}

// A new object leaves the session: it no longer counts among the session's changes, so that
// it may be added again (to this session or another).
void Session::leave(MetaDboBase& object) noexcept
{
  untrack(object);
  attached_.erase(&object);
  object.session_ = nullptr;
  object.mapping_ = nullptr;
}

void Session::track(MetaDboBase& object)
{
  if (object.state_ & MetaDboBase::Changed)
    return;
  object.savedId_ = object.id_;
  object.savedVersion_ = object.version_;
  object.savedState_ = object.state_ & MetaDboBase::Persisted;
  if (object.isPersisted())
    object.keepSnapshot();
  object.state_ |= MetaDboBase::Changed;
  object.incRef();
  changed_.push_back(&object);
}

void Session::untrack(MetaDboBase& object) noexcept
{
  if (!(object.state_ & MetaDboBase::Changed))
    return;
  object.state_ &= ~MetaDboBase::Changed;
  object.dropSnapshot();
  changed_.erase(std::find(changed_.begin(), changed_.end(), &object));
  object.decRef();
}

void Session::prune(MetaDboBase& object) noexcept
{
  if (object.mapping_ && object.isPersisted())
    object.mapping_->unregisterObject(object.id_, &object);
  attached_.erase(&object);
  detail::shrinkToFitAfterErase(attached_);
  delete &object;
}

void Session::enterLevel()
{
  ++transactionDepth_;
}

void Session::leaveLevel() noexcept
{
  if (--transactionDepth_ > 0)
    return;
  // Changes made after a nested transaction rolled back (which no statement could write)
  // go too.
  if (rolledBack_)
    revertChanges();
  rolledBack_ = false;
}

bool Session::commitLevel()
{
  if (rolledBack_) {
    leaveLevel();
    throw Exception("Dbo: cannot commit: a nested transaction rolled back the database "
                    "transaction, so nothing of it was written");
  }
  if (transactionDepth_ > 1) {
    leaveLevel();
    return false;
  }
  try {
    flush();
    if (active_)
      active_->commitTransaction();
  } catch (...) {
    rollbackDatabase();
    leaveLevel();
    throw;
  }
  forgetChanges();
  releaseConnection();
  leaveLevel();
  return true;
}

void Session::rollbackLevel() noexcept
{
  if (!rolledBack_) {
    rollbackDatabase();
    rolledBack_ = true;
  }
  leaveLevel();
}

// The changes are committed: what they were before no longer matters.
void Session::forgetChanges() noexcept
{
  auto changed = std::move(changed_);
  changed_.clear();
  for (MetaDboBase* object : changed) {
    object->state_ &= ~MetaDboBase::Changed;
    object->dropSnapshot();
  }
  for (MetaDboBase* object : changed)
    object->decRef();
}

void Session::rollbackDatabase() noexcept
{
  if (active_) {
    try {
      active_->rollbackTransaction();
    } catch (...) {
      // SQLite has already rolled back when a commit failed; nothing is left to undo.
    }
  }
  revertChanges();
  releaseConnection();
}

// Every object changed since the last commit goes back to what it was then; nothing of it is
// left to be written by a later transaction.
void Session::revertChanges() noexcept
{
  auto dirty = std::move(dirty_);
  dirty_.clear();
  for (MetaDboBase* object : dirty)
    object->state_ &= ~(MetaDboBase::NeedsSave | MetaDboBase::NeedsDelete);

  auto changed = std::move(changed_);
  changed_.clear();
  for (MetaDboBase* object : changed) {
    object->state_ &= ~MetaDboBase::Changed;
    if (object->mapping_ && object->isPersisted())
      object->mapping_->unregisterObject(object->id_, object);
    object->id_ = object->savedId_;
    object->version_ = object->savedVersion_;
    object->state_ = object->savedState_;
    if (object->isPersisted()) {
      object->mapping_->registerObject(object->id_, object);
      try {
        object->restoreSnapshot();
      } catch (...) {
        // Copying the saved values back failed (out of memory): read them again instead.
        object->unload();
      }
    } else {
      attached_.erase(object);
      object->detach();
    }
  }
  for (MetaDboBase* object : dirty)
    object->decRef();
  for (MetaDboBase* object : changed)
    object->decRef();
}

void Session::recoverFromFailedEvent() noexcept
{
  if (transactionDepth_ == 0) {
    revertChanges();
    return;
  }
  // A Transaction of the failed event outlives it: it can only end now, and when the
  // outermost one does, what was changed meanwhile goes too.
  if (!rolledBack_) {
    rollbackDatabase();
    rolledBack_ = true;
  }
}

void Session::releaseConnection() noexcept
{
  active_ = nullptr;
  if (pooled_)
    pool_->returnConnection(std::move(pooled_));
}

} // namespace Dbo
} // namespace Wt

/*
 * Moves one object between its database row and memory. object() reads the row on first access,
 * and flush() turns the pending state flags into an insert, update or delete. The class's
 * persist() names the fields for loading, saving and detaching alike; the action passed in decides
 * which happens. Updates and deletes also bind the known version and must affect exactly one row,
 * or StaleObjectException is thrown.
 */
#ifndef WT_DBO_DETAIL_METADBOIMPL_H
#define WT_DBO_DETAIL_METADBOIMPL_H

// How a session record loads, saves and deletes its object.
// Included by <Wt/Dbo/Dbo.h> once every class of the layer is declared.

#include <Wt/Dbo/Exception.h>
#include <Wt/Dbo/SqlConnection.h>
#include <Wt/Dbo/SqlStatement.h>

#include <type_traits>

namespace Wt {
namespace Dbo {
namespace detail {

template <class C> MetaDbo<C>::MetaDbo(std::unique_ptr<C> object)
{
  adopt(std::move(object));
}

template <class C> MetaDbo<C>::MetaDbo(Session& session, MappingBase& mapping, long long id)
{
  session_ = &session;
  mapping_ = &mapping;
  id_ = id;
  // Nothing is read yet: object_ stays null and version_ stays -1 until the row is first loaded.
  state_ = Persisted;
}

template <class C> void MetaDbo<C>::adopt(std::unique_ptr<C> object)
{
  object_ = std::move(object);
  if constexpr (std::is_base_of_v<Dbo<C>, C>) {
    if (object_)
      static_cast<Dbo<C>&>(*object_).meta_ = this;
  }
}

template <class C> C* MetaDbo<C>::object()
{
  if (!object_)
    load();
  return object_.get();
}

template <class C> void MetaDbo<C>::load()
{
  if (!session_ || !isPersisted())
    throw Exception("Dbo: cannot load object " + std::to_string(id_) +
                    ": it belongs to no session any more");
  ScopedStatement statement(session_->connection(), mapping_->selectByIdSql());
  statement->bind(0, id_);
  statement->execute();
  if (!statement->nextRow())
    throw ObjectNotFoundException(mapping_->tableName(), id_);
  readRow(*statement, 0);
}

template <class C> void MetaDbo<C>::refresh()
{
  if (!object_ || !session_ || !isPersisted())
    return;
  ScopedStatement statement(session_->connection(), mapping_->selectByIdSql());
  statement->bind(0, id_);
  statement->execute();
  if (!statement->nextRow())
    throw ObjectNotFoundException(mapping_->tableName(), id_);
  int version = -1;
  statement->getResult(1, &version);
  // The row is read into a separate object first, so an exception from persist() leaves the
  // current object and version_ as they were.
  auto fresh = std::make_unique<C>();
  LoadAction<C> action(*this, *statement, 2);
  fresh->persist(action);
  // Dbo<C>'s assignment keeps this record as the object's own.
  *object_ = std::move(*fresh);
  version_ = version;
}

template <class C> void MetaDbo<C>::readRow(SqlStatement& statement, int column)
{
  int version = -1;
  // A row starts with id and version, then the mapped columns. With column 5, the version is at 6
  // and the fields start at 7.
  statement.getResult(column + 1, &version);
  adopt(std::make_unique<C>());
  try {
    LoadAction<C> action(*this, statement, column + 2);
    object_->persist(action);
  } catch (...) {
    // A half-read object must not count as loaded; once it is dropped, the next object() call
    // reads the row again.
    object_.reset();
    throw;
  }
  version_ = version;
}

template <class C> void MetaDbo<C>::attach(Session& session, MappingBase& mapping)
{
  session_ = &session;
  mapping_ = &mapping;
}

template <class C> void MetaDbo<C>::flush()
{
  if (state_ & Saving)
    return;
  // Deletion wins when both flags are set: an object modified and then removed gets no update
  // first.
  if (state_ & NeedsDelete)
    erase();
  else if (state_ & NeedsSave)
    save();
}

template <class C> void MetaDbo<C>::save()
{
  if (!object_) {
    state_ &= ~NeedsSave;
    return;
  }
  Session& session = *session_;
  SqlConnection& connection = session.connection();
  // Clears Saving on an exception too, or later flushes would return at once. NeedsSave is cleared
  // only at the end, so a failed save stays pending.
  struct SavingGuard {
    unsigned& state;
    ~SavingGuard() { state &= ~Saving; }
  } guard{state_};
  state_ |= Saving;
  if (!isPersisted()) {
    ScopedStatement statement(connection,
                              mapping_->insertSql() + connection.autoincrementInsertSuffix());
    statement->bind(0, 0);
    SaveAction action(session, *statement, 1);
    object_->persist(action);
    statement->execute();
    id_ = statement->insertedId();
    version_ = 0;
    state_ |= Persisted;
    mapping_->registerObject(id_, this);
  } else {
    ScopedStatement statement(connection, mapping_->updateSql());
    // Parameter 0 is the new version; the fields, the id and the old version follow. At version 3
    // with two columns, parameters 0 to 4 get 4, the two fields, the id and 3.
    statement->bind(0, version_ + 1);
    SaveAction action(session, *statement, 1);
    object_->persist(action);
    statement->bind(action.column(), id_);
    statement->bind(action.column() + 1, version_);
    statement->execute();
    if (statement->affectedRowCount() != 1)
      throw StaleObjectException(mapping_->tableName(), id_, version_);
    ++version_;
  }
  state_ &= ~NeedsSave;
}

template <class C> void MetaDbo<C>::erase()
{
  if (isPersisted()) {
    Session& session = *session_;
    SqlConnection& connection = session.connection();
    // A record made from an id alone still has version -1; loading it first fetches the version to
    // bind below.
    object();
    ScopedStatement statement(connection, mapping_->deleteSql());
    statement->bind(0, id_);
    statement->bind(1, version_);
    statement->execute();
    if (statement->affectedRowCount() != 1)
      throw StaleObjectException(mapping_->tableName(), id_, version_);
    // Needs the key, so it comes before id_ is reset.
    mapping_->unregisterObject(id_, this);
    id_ = -1;
    version_ = -1;
    state_ &= ~Persisted;
  }
  state_ &= ~(NeedsDelete | NeedsSave);
}

template <class C> void MetaDbo<C>::unload()
{
  object_.reset();
}

template <class C> void MetaDbo<C>::keepSnapshot()
{
  // A class that cannot be copied is read again instead (see restoreSnapshot).
  if constexpr (std::is_copy_constructible_v<C> && std::is_copy_assignable_v<C>) {
    if (object_)
      snapshot_ = std::make_unique<C>(*object_);
  }
}

template <class C> void MetaDbo<C>::restoreSnapshot()
{
  if (object_ && snapshot_) {
    // Dbo<C>'s assignment keeps this record as the object's own.
    if constexpr (std::is_copy_assignable_v<C>)
      *object_ = std::move(*snapshot_);
  } else {
    object_.reset();
  }
  snapshot_.reset();
}

template <class C> void MetaDbo<C>::dropSnapshot() noexcept
{
  snapshot_.reset();
}

template <class C> void MetaDbo<C>::detach()
{
  // id_ and the state flags stay. A loaded object remains readable, while load() throws for one
  // that was not loaded.
  session_ = nullptr;
  mapping_ = nullptr;
  if (object_) {
    DetachAction action;
    object_->persist(action);
  }
}

} // namespace detail
} // namespace Dbo
} // namespace Wt

#endif

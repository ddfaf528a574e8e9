/*
 * Turns one walk of a class's persist() into a table description, a row read, parameter binding or
 * relation set-up, depending on the action passed in. Loading and saving advance one counter per
 * field or reference, so persist() must visit members in the order in which the SQL lists the
 * columns. References travel as keys: a load makes an unread record for the key, while a save
 * first flushes a new target to obtain one. Collections take no column; they are tied to their
 * owner's record instead.
 */
#ifndef WT_DBO_DETAIL_ACTIONSIMPL_H
#define WT_DBO_DETAIL_ACTIONSIMPL_H

// What each action does with the fields, relations and collections of persist().
// Included by <Wt/Dbo/Dbo.h> once every class of the layer is declared.

#include <Wt/Dbo/Exception.h>

namespace Wt {
namespace Dbo {
namespace detail {

template <class C>
void Mapping<C>::describe(Session& session, SqlConnection* connection,
                          std::vector<ColumnInfo>& columns, std::vector<JoinInfo>& joins) const
{
  // A blank object is walked just to learn its members, so C needs a default constructor and
  // persist() must not depend on loaded values.
  C object;
  SchemaAction action(session, connection, tableName(), columns, joins);
  object.persist(action);
}

template <typename V> void SchemaAction::actField(V&, std::string_view name, int size)
{
  ColumnInfo column;
  column.name = std::string(name);
  if (connection_)
    column.sqlType = sql_value_traits<V>::type(connection_, size);
  columns_.push_back(std::move(column));
}

template <class C> void SchemaAction::actPtr(ptr<C>&, std::string_view name, int constraints)
{
  ColumnInfo column;
  column.name = std::string(name) + "_id";
  column.sqlType = (constraints & NotNull) ? "bigint not null" : "bigint";
  column.foreignTable = session_.tableName<C>();
  column.relationName = std::string(name);
  column.constraints = constraints;
  columns_.push_back(std::move(column));
}

template <class C>
void SchemaAction::actCollection(collection<ptr<C>>&, RelationType type, std::string_view name)
{
  // A many-to-one collection adds nothing here, because its key column lies in the child's table
  // and is described by the child's own actPtr().
  if (type == ManyToMany)
    joins_.push_back(JoinInfo{std::string(name), table_, session_.tableName<C>()});
}

// Makes `value` the relation collection `name` of the object `owner`.
template <class Owner, class C>
void setUpRelation(MetaDbo<Owner>& owner, collection<ptr<C>>& value, RelationType type,
                   std::string_view name)
{
  typename collection<ptr<C>>::Relation relation;
  relation.session = owner.session();
  relation.type = type;
  relation.name = std::string(name);
  relation.owner = &owner;
  relation.ownerTable = owner.mapping()->tableName();
  if (type == ManyToOne) {
    MetaDbo<Owner>* ownerRecord = &owner;
    std::string relationName(name);
    // The lambda keeps a plain pointer to the owner's record and takes no reference count, so the
    // relation does not keep its owner alive.
    relation.link = [ownerRecord, relationName](const ptr<C>& child, bool set) {
      if (!child)
        throw Exception("Dbo: cannot insert a null ptr into a collection");
      LinkAction<Owner> action(relationName, set ? ptr<Owner>(ownerRecord) : ptr<Owner>());
      child.modify()->persist(action);
      Session* session = ownerRecord->session();
      // A child without a session was changed by modify() but marked nowhere, so it joins the
      // owner's session here. The copy is needed because add() takes a non-const ptr.
      if (set && session && !child.session()) {
        ptr<C> added = child;
        session->add(added);
      }
    };
  }
  value.setRelation(std::move(relation));
}

template <class Owner>
template <typename V>
void LoadAction<Owner>::actField(V& value, std::string_view, int size)
{
  sql_value_traits<V>::read(value, &statement_, column_++, size);
}

template <class Owner>
template <class C>
void LoadAction<Owner>::actPtr(ptr<C>& value, std::string_view, int)
{
  long long id = -1;
  if (statement_.getResult(column_++, &id))
    value = owner_.session()->template loadLazy<C>(id);
  else
    value.reset();
}

template <class Owner>
template <class C>
void LoadAction<Owner>::actCollection(collection<ptr<C>>& value, RelationType type,
                                      std::string_view name)
{
  setUpRelation(owner_, value, type, name);
}

template <typename V> void SaveAction::actField(V& value, std::string_view, int size)
{
  sql_value_traits<V>::bind(value, &statement_, column_++, size);
}

template <class C> void SaveAction::actPtr(ptr<C>& value, std::string_view, int)
{
  if (value && !value.isTransient()) {
    statement_.bind(column_++, value.id());
    return;
  }
  if (value) {
    if (!value.session())
      session_.add(value);
    // The target has to be flushed before its key can be bound; one that still has no key
    // afterwards is stored as NULL.
    if (value.session() == &session_)
      session_.flushObject(*value.meta());
  }
  if (value && !value.isTransient())
    statement_.bind(column_++, value.id());
  else
    statement_.bindNull(column_++);
}

template <class Owner>
template <class C>
void RelationsAction<Owner>::actCollection(collection<ptr<C>>& value, RelationType type,
                                           std::string_view name)
{
  setUpRelation(owner_, value, type, name);
}

} // namespace detail
} // namespace Dbo
} // namespace Wt

#endif

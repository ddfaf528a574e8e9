/*
 * Runs a fresh query for each reading of a collection and writes changes to a relation back as a
 * key in the child or as a join row. A collection is in one of two modes, chosen by setQuery() or
 * setRelation(): a stored query, or a relation whose query is built from the owner's key when
 * needed. Reading goes through relationIsEmpty() and then relationQuery(), so an owner without a
 * key yields no rows. Only the relation mode accepts insert() and erase().
 */
#ifndef WT_DBO_DETAIL_COLLECTIONIMPL_H
#define WT_DBO_DETAIL_COLLECTIONIMPL_H

// collection: query results and the many side of relations.
// Included by <Wt/Dbo/Dbo.h> once every class of the layer is declared.

#include <Wt/Dbo/Exception.h>
#include <Wt/Dbo/SqlConnection.h>
#include <Wt/Dbo/SqlStatement.h>

namespace Wt {
namespace Dbo {

template <class C> collection<C>::collection() = default;

template <class C> collection<C>::~collection() = default;

// The stored query is copied, but a relation copy still points at the same owner record and
// session, so it reads and changes the original owner's relation.
template <class C>
collection<C>::collection(const collection& other)
    : query_(other.query_ ? std::make_unique<Query<C>>(*other.query_) : nullptr),
      relation_(other.relation_), isRelation_(other.isRelation_)
{
}

template <class C> collection<C>& collection<C>::operator=(const collection& other)
{
  if (this != &other) {
    query_ = other.query_ ? std::make_unique<Query<C>>(*other.query_) : nullptr;
    relation_ = other.relation_;
    isRelation_ = other.isRelation_;
  }
  return *this;
}

template <class C> void collection<C>::setQuery(const Query<C>& query)
{
  query_ = std::make_unique<Query<C>>(query);
  isRelation_ = false;
}

template <class C> void collection<C>::setRelation(Relation relation)
{
  // The two modes exclude each other: begin(), size() and find() test the relation first, and the
  // old query is dropped.
  relation_ = std::move(relation);
  isRelation_ = true;
  query_.reset();
}

template <class C> bool collection<C>::relationIsEmpty() const
{
  if (!relation_.session || !relation_.owner)
    return true;
  // A new owner gets its key from the flush that the query does anyway.
  if (!relation_.owner->isPersisted())
    relation_.session->flush();
  return !relation_.owner->isPersisted();
}

template <class C> Query<C> collection<C>::relationQuery() const
{
  using T = typename C::element_type;
  Session& session = *relation_.session;
  // The owner's key is bound now; a new owner gets it from a flush.
  if (!relation_.owner->isPersisted() && session.transactionActive())
    session.flush();
  if (relation_.type == ManyToOne) {
    Query<C> query = session.template find<T>();
    query.where(detail::quote(relation_.name + "_id") + " = ?").bind(relation_.owner->id());
    return query;
  }
  // With owner table post, join table post_tags and T stored in tag, this gives, quotes left out:
  // select t from tag t join post_tags j on t.id = j.tag_id where (j.post_id = ?).
  const std::string& table = session.template tableName<T>();
  Query<C> query = session.template query<C>("select t from " + detail::quote(table) + " t join " +
                                             detail::quote(relation_.name) + " j on t.\"id\" = j." +
                                             detail::quote(table + "_id"));
  query.where("j." + detail::quote(relation_.ownerTable + "_id") + " = ?")
      .bind(relation_.owner->id());
  return query;
}

template <class C> typename collection<C>::const_iterator collection<C>::begin() const
{
  if (isRelation_) {
    if (relationIsEmpty())
      return end();
    // All rows are read into a vector that copies of the iterator share, so changes made during a
    // loop do not affect that loop.
    return const_iterator(std::make_shared<const std::vector<C>>(relationQuery().rows()));
  }
  if (!query_)
    return end();
  return const_iterator(std::make_shared<const std::vector<C>>(query_->rows()));
}

template <class C> typename collection<C>::size_type collection<C>::size() const
{
  if (isRelation_)
    return relationIsEmpty() ? 0 : static_cast<size_type>(relationQuery().count());
  return query_ ? static_cast<size_type>(query_->count()) : 0;
}

template <class C> C collection<C>::front() const
{
  auto i = begin();
  return i == end() ? C() : *i;
}

template <class C> Query<C> collection<C>::find() const
{
  // The caller gets a Query of its own, so conditions added to it leave the collection unchanged.
  // Unlike begin(), an empty default collection throws here.
  if (isRelation_ && relation_.session)
    return relationQuery();
  if (query_)
    return *query_;
  throw Exception("Dbo: find() on a collection that belongs to no session");
}

template <class C> void collection<C>::insert(C value)
{
  if (!isRelation_ || !relation_.owner)
    throw Exception("Dbo: insert() is only for the relation collection of an object held by a "
                    "ptr");
  if (relation_.type == ManyToOne) {
    relation_.link(value, true);
    return;
  }
  Session& session = *relation_.session;
  if (!value.session())
    session.add(value);
  // Both keys are bound below, so a new owner and a new value must have been inserted by this
  // point.
  session.flush();
  using T = typename C::element_type;
  ScopedStatement statement(session.connection(),
                            "insert into " + detail::quote(relation_.name) + " (" +
                                detail::quote(relation_.ownerTable + "_id") + ", " +
                                detail::quote(session.template tableName<T>() + "_id") +
                                ") values (?, ?)");
  statement->bind(0, relation_.owner->id());
  statement->bind(1, value.id());
  statement->execute();
}

template <class C> void collection<C>::erase(C value)
{
  if (!isRelation_ || !relation_.owner)
    throw Exception("Dbo: erase() is only for the relation collection of an object held by a "
                    "ptr");
  if (relation_.type == ManyToOne) {
    relation_.link(value, false);
    return;
  }
  Session& session = *relation_.session;
  session.flush();
  using T = typename C::element_type;
  ScopedStatement statement(session.connection(),
                            "delete from " + detail::quote(relation_.name) + " where " +
                                detail::quote(relation_.ownerTable + "_id") + " = ? and " +
                                detail::quote(session.template tableName<T>() + "_id") + " = ?");
  // The parameters follow the order in the SQL text, owner key first and then value key. The
  // affected row count is not looked at, so a pair that is not in the join table raises no error.
  statement->bind(0, relation_.owner->id());
  statement->bind(1, value.id());
  statement->execute();
}

} // namespace Dbo
} // namespace Wt

#endif

/*
 * Maps classes to tables and keeps one shared record per row, which add(), load() and queries all
 * go through. mapClass() must come before other uses of a class; mapping() then initializes the
 * mapping on demand. Rows reach memory by two ways: loadLazy() registers a record by id without
 * reading it, and loadRow() fills such a record from a statement that is already running. find()
 * and query() only split their text into the parts that Query takes.
 */
#ifndef WT_DBO_DETAIL_SESSIONIMPL_H
#define WT_DBO_DETAIL_SESSIONIMPL_H

// Session: mapping, adding, loading and querying objects.
// Included by <Wt/Dbo/Dbo.h> once every class of the layer is declared.

#include <Wt/Dbo/Exception.h>

#include <type_traits>
#include <typeinfo>

namespace Wt {
namespace Dbo {

namespace detail {

// Chooses at compile time whether a result row is read as a mapped object or as a plain value.
template <typename T> struct IsPtr : std::false_type {
};
template <class C> struct IsPtr<ptr<C>> : std::true_type {
};

} // namespace detail

template <class C> void Session::mapClass(const char* tableName)
{
  if (mappingByType_.count(typeid(C)))
    throw Exception(std::string("Dbo: mapClass(): class ") + typeid(C).name() +
                    " is mapped already");
  auto mapping = std::make_unique<detail::Mapping<C>>(tableName);
  // mappings_ owns the mapping; this table holds a bare pointer to it for lookup by type.
  mappingByType_[typeid(C)] = mapping.get();
  mappings_.push_back(std::move(mapping));
}

template <class C> const std::string& Session::tableName() const
{
  return mappingOf(typeid(C), typeid(C).name()).tableName();
}

template <class C> detail::MappingBase& Session::mapping()
{
  detail::MappingBase& result = mappingOf(typeid(C), typeid(C).name());
  result.ensureInitialized(*this);
  return result;
}

template <class C> ptr<C> Session::add(ptr<C>& object)
{
  auto* meta = object.meta();
  if (!meta)
    throw Exception("Dbo: add() of a null ptr");
  // Adding an object again to its own session changes nothing, while one from another session is
  // refused before any state is touched.
  if (meta->session() == this)
    return object;
  if (meta->session())
    throw Exception("Dbo: add(): the object belongs to another session");
  meta->attach(*this, mapping<C>());
  attach(*meta);
  markDirty(*meta);
  detail::RelationsAction<C> action(*meta);
  meta->object()->persist(action);
  return object;
}

template <class C> ptr<C> Session::add(std::unique_ptr<C> object)
{
  ptr<C> result(std::move(object));
  return add(result);
}

template <class C, typename... Args> ptr<C> Session::addNew(Args&&... args)
{
  return add(std::make_unique<C>(std::forward<Args>(args)...));
}

template <class C> ptr<C> Session::loadLazy(long long id)
{
  detail::MappingBase& m = mapping<C>();
  // An existing record is reused, so that every ptr to one row shares one object. The cast is
  // sound because this mapping holds records of class C only.
  if (auto* existing = m.find(id))
    return ptr<C>(static_cast<detail::MetaDbo<C>*>(existing));
  auto* meta = new detail::MetaDbo<C>(*this, m, id);
  m.registerObject(id, meta);
  attach(*meta);
  return ptr<C>(meta);
}

template <class C> ptr<C> Session::load(long long id)
{
  connection();
  ptr<C> result = loadLazy<C>(id);
  // Reads the object now rather than on first access.
  result.meta()->object();
  return result;
}

template <class C> ptr<C> Session::loadRow(SqlStatement& statement, int column)
{
  long long id = -1;
  // A null id, as an outer join can give, becomes a null ptr.
  if (!statement.getResult(column, &id))
    return ptr<C>();
  ptr<C> result = loadLazy<C>(id);
  // An object already in memory is not overwritten by the row, so its unflushed changes survive a
  // query.
  if (!result.isLoaded())
    result.meta()->readRow(statement, column);
  return result;
}

template <class C> Query<ptr<C>> Session::find(const std::string& where)
{
  detail::MappingBase& m = mapping<C>();
  // The text in where brings its own keyword, such as "where a = ?" or "order by a". Only an empty
  // one leaves the query countable without a subquery.
  return Query<ptr<C>>(*this, "select " + m.selectList(),
                       "from " + detail::quote(m.tableName()) + (where.empty() ? "" : " " + where),
                       where.empty());
}

namespace detail {
// The position of the " from " that ends the select list, or npos.
std::size_t findFromClause(const std::string& sql);
// The select list of "select [distinct] list from ...", and whether it is distinct.
std::string selectList(const std::string& sql, std::size_t from, bool& distinct);
} // namespace detail

template <class Result> Query<Result> Session::query(const std::string& sql)
{
  std::size_t from = detail::findFromClause(sql);
  if (from == std::string::npos)
    throw Exception("Dbo: query(): expected \"select ... from ...\" in \"" + sql + "\"");
  // The position is that of the space before "from": in "select p from post p" it is 8, so rest is
  // "from post p". For a ptr result, the alias "p" is then replaced by the mapping's select list
  // for it.
  std::string rest = sql.substr(from + 1);
  if constexpr (detail::IsPtr<Result>::value) {
    bool distinct = false;
    std::string alias = detail::selectList(sql, from, distinct);
    detail::MappingBase& m = mapping<typename Result::element_type>();
    return Query<Result>(
        *this, std::string("select ") + (distinct ? "distinct " : "") + m.selectList(alias), rest,
        false);
  } else {
    return Query<Result>(*this, sql.substr(0, from), rest, false);
  }
}

} // namespace Dbo
} // namespace Wt

#endif

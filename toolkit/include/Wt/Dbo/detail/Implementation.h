/*
 * Maps objects to rows and back: a ptr counts references to a MetaDbo record, which holds the
 * object, its key, its version and its pending state. Session keeps one record per key through the
 * class's mapping, so every path to a row reaches the same object. Changes are only marked at
 * first; flush() later turns them into inserts, updates or deletes that check the version. Query
 * assembles SQL text and parameter binders, flushes the session and then runs, so results include
 * pending changes. Collections build on Query, and the persist() actions move values between
 * members and columns.
 */
#ifndef WT_DBO_DETAIL_IMPLEMENTATION_H
#define WT_DBO_DETAIL_IMPLEMENTATION_H

// Definitions of the mapping layer's templates. Included by <Wt/Dbo/Dbo.h> once every class
// of the layer is declared.

#include <Wt/Dbo/Exception.h>
#include <Wt/Dbo/SqlConnection.h>
#include <Wt/Dbo/SqlStatement.h>

#include <cctype>
#include <typeinfo>

namespace Wt {
namespace Dbo {

/// Binding a ptr binds its key (NULL for a null or unsaved ptr).
template <class C>
struct sql_value_traits<ptr<C>> {
  // The key is read when the statement is bound, not when the ptr was given to a query. Query
  // flushes before it binds, so a new object of that session can have received its key by then.
  static void bind(const ptr<C>& v, SqlStatement* s, int column, int)
  {
    if (v && !v.isTransient())
      s->bind(column, v.id());
    else
      s->bindNull(column);
  }
};

namespace detail {

// Lets query() and rows() choose at compile time between whole objects, which span an id, a
// version and field columns, and plain values taken from a single column.
template <typename T>
struct IsPtr : std::false_type {};
template <class C>
struct IsPtr<ptr<C>> : std::true_type {};

// ---- MetaDbo ------------------------------------------------------------------------------

template <class C>
MetaDbo<C>::MetaDbo(std::unique_ptr<C> object)
{
  adopt(std::move(object));
}

// The row is taken to exist without a look at the database; a missing one shows only when object()
// loads it.
template <class C>
MetaDbo<C>::MetaDbo(Session& session, MappingBase& mapping, long long id)
{
  session_ = &session;
  mapping_ = &mapping;
  id_ = id;
  state_ = Persisted;
}

template <class C>
void MetaDbo<C>::adopt(std::unique_ptr<C> object)
{
  object_ = std::move(object);
  // A class derived from Dbo<C> holds a pointer back to its record. It must be set whenever the
  // object is replaced, and before persist() runs on the new one.
  if constexpr (std::is_base_of_v<Dbo<C>, C>) {
    if (object_)
      static_cast<Dbo<C>&>(*object_).meta_ = this;
  }
}

template <class C>
C* MetaDbo<C>::object()
{
  // Reading is put off until the first access, so following a reference costs a query only when
  // its object is used.
  if (!object_)
    load();
  return object_.get();
}

template <class C>
void MetaDbo<C>::load()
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

// The columns from `column` on are id, version and then the fields in persist() order. With column
// 0 the version is read from 1 and the first field from 2.
template <class C>
void MetaDbo<C>::readRow(SqlStatement& statement, int column)
{
  int version = -1;
  statement.getResult(column + 1, &version);
  adopt(std::make_unique<C>());
  try {
    LoadAction<C> action(*this, statement, column + 2);
    object_->persist(action);
  } catch (...) {
    // A half-filled object must not stay behind, since object() takes a non-null object_ as loaded
    // and would hand it out.
    object_.reset();
    throw;
  }
  // Set last, so that a failed read leaves the earlier version number in place.
  version_ = version;
}

template <class C>
void MetaDbo<C>::attach(Session& session, MappingBase& mapping)
{
  session_ = &session;
  mapping_ = &mapping;
}

template <class C>
void MetaDbo<C>::flush()
{
  // Saving an object flushes the new objects it refers to, and these may refer back to it.
  // Returning here ends that circle.
  if (state_ & Saving)
    return;
  // Deletion wins over saving, so an object changed and then removed is not updated first.
  if (state_ & NeedsDelete)
    erase();
  else if (state_ & NeedsSave)
    save();
}

template <class C>
void MetaDbo<C>::save()
{
  // Without a loaded object there are no values to write, so only the mark is cleared.
  if (!object_) {
    state_ &= ~NeedsSave;
    return;
  }
  Session& session = *session_;
  SqlConnection& connection = session.connection();
  // Clears the Saving bit on every way out, exceptions included; otherwise flush() would skip this
  // record from then on. NeedsSave stays set when a step throws.
  struct SavingGuard {
    unsigned& state;
    ~SavingGuard() { state &= ~Saving; }
  } guard{state_};
  state_ |= Saving;
  session.touch(*this);
  if (!isPersisted()) {
    ScopedStatement statement(connection, mapping_->insertSql());
    // Parameter 0 is the version, which starts at 0 for a new row, so the fields are bound from 1.
    statement->bind(0, 0);
    SaveAction action(session, *statement, 1);
    object_->persist(action);
    statement->execute();
    id_ = statement->insertedId();
    version_ = 0;
    state_ |= Persisted;
    // From here on loadLazy() finds this record by its new key instead of making a second one for
    // the same row.
    mapping_->registerObject(id_, this);
  } else {
    ScopedStatement statement(connection, mapping_->updateSql());
    // For a class with two fields the update's parameters are 0 for the new version, 1 and 2 for
    // the fields, 3 for the key and 4 for the version last read. action.column() supplies the 3,
    // so it may be asked only after persist() has run.
    statement->bind(0, version_ + 1);
    SaveAction action(session, *statement, 1);
    object_->persist(action);
    statement->bind(action.column(), id_);
    statement->bind(action.column() + 1, version_);
    statement->execute();
    // No matching row means that another writer changed or deleted it since it was read, so the
    // update is reported as stale instead of being lost.
    if (statement->affectedRowCount() != 1)
      throw StaleObjectException(mapping_->tableName(), id_, version_);
    // Raised only after the update succeeded, which keeps version_ equal to the number stored in
    // the row.
    ++version_;
  }
  state_ &= ~NeedsSave;
}

template <class C>
void MetaDbo<C>::erase()
{
  if (isPersisted()) {
    Session& session = *session_;
    SqlConnection& connection = session.connection();
    // Loads the object if need be. This supplies the version that the delete binds, and lets
    // existing ptrs still read the object after its row is gone.
    object();
    session.touch(*this);
    ScopedStatement statement(connection, mapping_->deleteSql());
    statement->bind(0, id_);
    statement->bind(1, version_);
    statement->execute();
    if (statement->affectedRowCount() != 1)
      throw StaleObjectException(mapping_->tableName(), id_, version_);
    // The key must leave the mapping while id_ still holds it. Afterwards the record counts as
    // unsaved, with no key and no version.
    mapping_->unregisterObject(id_, this);
    id_ = -1;
    version_ = -1;
    state_ &= ~Persisted;
  }
  state_ &= ~(NeedsDelete | NeedsSave);
}

template <class C>
void MetaDbo<C>::unload()
{
  // Key, version and state stay, so the next object() reads the row again. Pointers obtained
  // earlier from get() or modify() are dangling after this.
  object_.reset();
}

template <class C>
void MetaDbo<C>::detach()
{
  session_ = nullptr;
  mapping_ = nullptr;
  // The object stays readable without a session, but its relation collections hold a session
  // pointer and must be emptied. An object that was not loaded can no longer be, as load() throws
  // without a session.
  if (object_) {
    DetachAction action;
    object_->persist(action);
  }
}

// ---- Mapping and actions ------------------------------------------------------------------

template <class C>
void Mapping<C>::describe(Session& session, SqlConnection* connection,
                          std::vector<ColumnInfo>& columns, std::vector<JoinInfo>& joins) const
{
  C object;
  SchemaAction action(session, connection, tableName(), columns, joins);
  object.persist(action);
}

template <typename V>
void SchemaAction::actField(V&, std::string_view name, int size)
{
  ColumnInfo column;
  column.name = std::string(name);
  if (connection_)
    column.sqlType = sql_value_traits<V>::type(connection_, size);
  columns_.push_back(std::move(column));
}

template <class C>
void SchemaAction::actPtr(ptr<C>&, std::string_view name, int constraints)
{
  ColumnInfo column;
  // A reference named post becomes the column post_id, with type bigint not null when the NotNull
  // constraint is set and plain bigint otherwise.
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
  // The owner must have its mapping by now. Session::add() therefore attaches the record before it
  // runs RelationsAction.
  relation.ownerTable = owner.mapping()->tableName();
  if (type == ManyToOne) {
    MetaDbo<Owner>* ownerRecord = &owner;
    std::string relationName(name);
    relation.link = [ownerRecord, relationName](const ptr<C>& child, bool set) {
      if (!child)
        throw Exception("Dbo: cannot insert a null ptr into a collection");
      // LinkAction changes only the reference whose name and class both match; an empty target
      // clears it. For a child in a session, modify() also marks it, so the new key is written by
      // a later flush.
      LinkAction<Owner> action(relationName, set ? ptr<Owner>(ownerRecord) : ptr<Owner>());
      child.modify()->persist(action);
      Session* session = ownerRecord->session();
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
  // A NULL key gives a null ptr. Otherwise only a record is looked up or made, so loading one
  // object does not pull in those it refers to.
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

template <typename V>
void SaveAction::actField(V& value, std::string_view, int size)
{
  sql_value_traits<V>::bind(value, &statement_, column_++, size);
}

template <class C>
void SaveAction::actPtr(ptr<C>& value, std::string_view, int)
{
  if (value && !value.isTransient()) {
    statement_.bind(column_++, value.id());
    return;
  }
  if (value) {
    if (!value.session())
      session_.add(value);
    // Flushing the target in the middle of binding gives it a key just in time for its column. A
    // target that belongs to another session is not flushed from here.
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

// ---- ptr ----------------------------------------------------------------------------------

template <class C>
ptr<C>::ptr(std::unique_ptr<C> object)
    : meta_(object ? new detail::MetaDbo<C>(std::move(object)) : nullptr)
{
  if (meta_)
    meta_->incRef();
}

template <class C>
ptr<C>::ptr(detail::MetaDbo<C>* meta) noexcept : meta_(meta)
{
  if (meta_)
    meta_->incRef();
}

template <class C>
ptr<C>::ptr(const ptr& other) noexcept : meta_(other.meta_)
{
  if (meta_)
    meta_->incRef();
}

template <class C>
ptr<C>& ptr<C>::operator=(const ptr& other) noexcept
{
  if (other.meta_)
    other.meta_->incRef();
  reset();
  meta_ = other.meta_;
  return *this;
}

template <class C>
ptr<C>& ptr<C>::operator=(ptr&& other) noexcept
{
  if (this != &other) {
    reset();
    // The count moves along with the pointer, so it is neither raised nor lowered, and the source
    // becomes null.
    meta_ = std::exchange(other.meta_, nullptr);
  }
  return *this;
}

template <class C>
ptr<C>::~ptr()
{
  reset();
}

template <class C>
void ptr<C>::reset() noexcept
{
  // The member is cleared before the count is dropped, so code run by decRef() cannot reach the
  // record through this ptr again.
  if (meta_)
    std::exchange(meta_, nullptr)->decRef();
}

template <class C>
const C* ptr<C>::get() const
{
  if (!meta_)
    throw Exception(std::string("Dbo: dereferencing a null ptr to ") + typeid(C).name());
  return meta_->object();
}

template <class C>
const C* ptr<C>::operator->() const
{
  return get();
}

template <class C>
const C& ptr<C>::operator*() const
{
  return *get();
}

template <class C>
C* ptr<C>::modify() const
{
  // get() throws on a null ptr and loads the object if needed, so meta_ can be used below. An
  // object in no session is changed in memory only.
  C* object = const_cast<C*>(get());
  if (Session* s = meta_->session())
    s->markDirty(*meta_);
  return object;
}

template <class C>
void ptr<C>::remove() const
{
  if (!meta_ || !meta_->session())
    return;
  // A stored row needs a delete, which is marked for a later flush. An object that was never
  // inserted has no row, so it is handed to discard() instead.
  if (meta_->isPersisted())
    meta_->session()->markRemoved(*meta_);
  else
    meta_->session()->discard(*meta_);
}

template <class C>
void ptr<C>::reread() const
{
  if (!meta_ || !meta_->session() || !meta_->isPersisted())
    return;
  // Pending changes are given up before the object is dropped; the next access reads the row
  // afresh.
  meta_->session()->discard(*meta_);
  meta_->unload();
}

template <class C>
void ptr<C>::purge() const
{
  using detail::MetaDboBase;
  // Unsaved changes exist only in the loaded object, so a record with pending work or one taking
  // part in a transaction keeps it.
  if (meta_ && meta_->session() && meta_->isPersisted() &&
      !(meta_->state() &
        (MetaDboBase::NeedsSave | MetaDboBase::NeedsDelete | MetaDboBase::InTransaction)))
    meta_->unload();
}

// ---- Session ------------------------------------------------------------------------------

template <class C>
void Session::mapClass(const char* tableName)
{
  if (mappingByType_.count(typeid(C)))
    throw Exception(std::string("Dbo: mapClass(): class ") + typeid(C).name() +
                    " is mapped already");
  // mappings_ owns the mapping and the type index only points to it. Moving the unique_ptr leaves
  // the mapping at its address, so the pointer stays valid.
  auto mapping = std::make_unique<detail::Mapping<C>>(tableName);
  mappingByType_[typeid(C)] = mapping.get();
  mappings_.push_back(std::move(mapping));
}

template <class C>
const std::string& Session::tableName() const
{
  // Does not initialize the mapping, unlike mapping(), so a class being described can ask for the
  // table name of one that refers back to it.
  return mappingOf(typeid(C), typeid(C).name()).tableName();
}

template <class C>
detail::MappingBase& Session::mapping()
{
  detail::MappingBase& result = mappingOf(typeid(C), typeid(C).name());
  result.ensureInitialized(*this);
  return result;
}

template <class C>
ptr<C> Session::add(ptr<C>& object)
{
  auto* meta = object.meta();
  if (!meta)
    throw Exception("Dbo: add() of a null ptr");
  // Adding an object twice to its session does nothing. One that belongs to a different session is
  // refused, since a record holds a single session and mapping.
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

template <class C>
ptr<C> Session::add(std::unique_ptr<C> object)
{
  ptr<C> result(std::move(object));
  return add(result);
}

template <class C, typename... Args>
ptr<C> Session::addNew(Args&&... args)
{
  return add(std::make_unique<C>(std::forward<Args>(args)...));
}

template <class C>
ptr<C> Session::loadLazy(long long id)
{
  detail::MappingBase& m = mapping<C>();
  // The mapping for C registers only records of C, which makes the cast valid. Reusing the record
  // lets all ptrs to a row share one object and its changes.
  if (auto* existing = m.find(id))
    return ptr<C>(static_cast<detail::MetaDbo<C>*>(existing));
  auto* meta = new detail::MetaDbo<C>(*this, m, id);
  m.registerObject(id, meta);
  attach(*meta);
  return ptr<C>(meta);
}

template <class C>
ptr<C> Session::load(long long id)
{
  connection();
  ptr<C> result = loadLazy<C>(id);
  // Forces the read now, so a missing row throws here and not at some later access. An object that
  // is already loaded is not queried again.
  result.meta()->object();
  return result;
}

template <class C>
ptr<C> Session::loadRow(SqlStatement& statement, int column)
{
  long long id = -1;
  // A NULL id, as an outer join can give, becomes a null ptr.
  if (!statement.getResult(column, &id))
    return ptr<C>();
  ptr<C> result = loadLazy<C>(id);
  // An object already in memory keeps its state, unsaved changes included, and the row's values
  // are ignored.
  if (!result.isLoaded())
    result.meta()->readRow(statement, column);
  return result;
}

template <class C>
Query<ptr<C>> Session::find(const std::string& where)
{
  // The text in `where` is appended as it stands, so it must bring its own "where" keyword. Only a
  // query without such text starts out countable.
  detail::MappingBase& m = mapping<C>();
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

template <class Result>
Query<Result> Session::query(const std::string& sql)
{
  std::size_t from = detail::findFromClause(sql);
  if (from == std::string::npos)
    throw Exception("Dbo: query(): expected \"select ... from ...\" in \"" + sql + "\"");
  // Skips the space that starts the match. In "select t from post t" it stands at 8, so rest
  // becomes "from post t". For a ptr result the alias t is then replaced by the mapping's full
  // column list.
  std::string rest = sql.substr(from + 1);
  if constexpr (detail::IsPtr<Result>::value) {
    bool distinct = false;
    std::string alias = detail::selectList(sql, from, distinct);
    detail::MappingBase& m = mapping<typename Result::element_type>();
    return Query<Result>(*this, std::string("select ") + (distinct ? "distinct " : "") +
                                    m.selectList(alias),
                         rest, false);
  } else {
    return Query<Result>(*this, sql.substr(0, from), rest, false);
  }
}

// ---- Query --------------------------------------------------------------------------------

namespace detail {
// Where `word` stands as a whole word outside quotes and parentheses, or npos.
std::size_t findTopLevelWord(const std::string& text, const char* word);
// Where the group, order or limit part of "from ..." starts (outside quotes and parentheses),
// or npos.
std::size_t findClauseSuffix(const std::string& from);
} // namespace detail

template <class Result>
Query<Result>::Query(Session& session, std::string select, std::string from, bool countable)
    : session_(&session), select_(std::move(select)), countable_(countable)
{
  // Splitting off the tail lets later conditions go in front of it. "from post order by id" is
  // kept as "from post" and " order by id", so where("a = 1") gives "from post where (a = 1) order
  // by id".
  std::size_t suffix = detail::findClauseSuffix(from);
  if (suffix == std::string::npos) {
    from_ = std::move(from);
  } else {
    from_ = from.substr(0, suffix);
    while (!from_.empty() && from_.back() == ' ')
      from_.pop_back();
    suffix_ = " " + from.substr(suffix);
    countable_ = false;
  }
  whereAt_ = detail::findTopLevelWord(from_, "where");
}

template <class Result>
Query<Result>& Query<Result>::where(const std::string& condition)
{
  conditions_.push_back(condition);
  return *this;
}

template <class Result>
template <typename V>
Query<Result>& Query<Result>::bind(const V& value)
{
  // The binder runs later, perhaps several times, so the characters are copied into a string
  // instead of keeping a pointer that may no longer be valid. The pointer must not be null.
  if constexpr (std::is_convertible_v<const V&, const char*>) {
    std::string text(value);
    binders_.push_back([text](SqlStatement& s, int column) { s.bind(column, text); });
  } else {
    binders_.push_back([value](SqlStatement& s, int column) {
      sql_value_traits<V>::bind(value, &s, column, -1);
    });
  }
  return *this;
}

template <class Result>
Query<Result>& Query<Result>::orderBy(const std::string& order)
{
  order_ = order;
  return *this;
}

template <class Result>
Query<Result>& Query<Result>::limit(int count)
{
  limit_ = count;
  return *this;
}

template <class Result>
Query<Result>& Query<Result>::offset(int count)
{
  offset_ = count;
  return *this;
}

// Joins the base and the added conditions. "from post where a = 1 or b = 2" with the condition "c
// = ?" gives "from post where (a = 1 or b = 2) and (c = ?)". The 5 added to whereAt_ is the length
// of "where".
template <class Result>
std::string Query<Result>::fromAndConditions() const
{
  if (conditions_.empty())
    return from_;
  std::string result;
  if (whereAt_ == std::string::npos) {
    result = from_ + " where ";
  } else {
    // The base's condition is put in parentheses, so that an "or" in it stays within it.
    std::size_t condition = whereAt_ + 5;
    std::size_t start = from_.find_first_not_of(' ', condition);
    result = from_.substr(0, condition) + " (" + from_.substr(start) + ") and ";
  }
  for (std::size_t i = 0; i < conditions_.size(); ++i)
    result += (i == 0 ? "(" : " and (") + conditions_[i] + ")";
  return result;
}

template <class Result>
std::string Query<Result>::sql() const
{
  std::string result = select_ + " " + fromAndConditions() + suffix_;
  if (!order_.empty())
    result += " order by " + order_;
  // An offset alone also brings the limit placeholder. bindAll() tests the same two conditions,
  // and both places must change together or the parameters shift.
  if (limit_ >= 0 || offset_ >= 0)
    result += " limit ?";
  if (offset_ >= 0)
    result += " offset ?";
  return result;
}

template <class Result>
std::string Query<Result>::countSql() const
{
  // A plain table query is counted directly and leaves out the order, which cannot change the
  // number. Grouped, distinct or limited queries are counted as a subquery, because count(1) in
  // their place would count other rows.
  if (countable_ && limit_ < 0 && offset_ < 0)
    return "select count(1) " + fromAndConditions();
  return "select count(1) from (" + sql() + ")";
}

template <class Result>
void Query<Result>::bindAll(SqlStatement& statement) const
{
  // Values are bound in the order of the bind() calls, which must match the placeholders in the
  // text. With two values, limit 10 and offset 20, columns 0 and 1 take the values, 2 takes 10 and
  // 3 takes 20.
  int column = 0;
  for (const auto& binder : binders_)
    binder(statement, column++);
  if (limit_ >= 0 || offset_ >= 0)
    statement.bind(column++, limit_);
  if (offset_ >= 0)
    statement.bind(column++, offset_);
}

template <class Result>
std::vector<Result> Query<Result>::rows(int maxRows) const
{
  session_->flush();
  ScopedStatement statement(session_->connection(), sql());
  bindAll(*statement);
  statement->execute();
  std::vector<Result> result;
  // The size is tested before nextRow(), so no row beyond the maximum is fetched. A negative
  // maximum reads them all.
  while ((maxRows < 0 || static_cast<int>(result.size()) < maxRows) && statement->nextRow()) {
    if constexpr (detail::IsPtr<Result>::value) {
      result.push_back(session_->template loadRow<typename Result::element_type>(*statement, 0));
    } else {
      Result value{};
      sql_value_traits<Result>::read(value, statement.get(), 0, -1);
      result.push_back(std::move(value));
    }
  }
  return result;
}

template <class Result>
long long Query<Result>::count() const
{
  session_->flush();
  ScopedStatement statement(session_->connection(), countSql());
  bindAll(*statement);
  statement->execute();
  long long result = 0;
  if (statement->nextRow())
    statement->getResult(0, &result);
  return result;
}

template <class Result>
Result Query<Result>::resultValue() const
{
  // Two rows are enough to tell a unique result from an ambiguous one. No row at all gives a
  // default value, such as a null ptr.
  std::vector<Result> result = rows(2);
  if (result.size() > 1)
    throw NoUniqueResultException();
  return result.empty() ? Result() : result.front();
}

template <class Result>
collection<Result> Query<Result>::resultList() const
{
  collection<Result> result;
  // Stores a copy of the query without running it; rows are read when the collection is iterated.
  result.setQuery(*this);
  return result;
}

// ---- collection ---------------------------------------------------------------------------

template <class C>
collection<C>::collection() = default;

template <class C>
collection<C>::~collection() = default;

template <class C>
collection<C>::collection(const collection& other)
    : query_(other.query_ ? std::make_unique<Query<C>>(*other.query_) : nullptr),
      relation_(other.relation_), isRelation_(other.isRelation_)
{
}

template <class C>
collection<C>& collection<C>::operator=(const collection& other)
{
  if (this != &other) {
    query_ = other.query_ ? std::make_unique<Query<C>>(*other.query_) : nullptr;
    relation_ = other.relation_;
    isRelation_ = other.isRelation_;
  }
  return *this;
}

template <class C>
void collection<C>::setQuery(const Query<C>& query)
{
  query_ = std::make_unique<Query<C>>(query);
  // From now on insert() and erase() throw, since a query result has no owner whose relation could
  // change.
  isRelation_ = false;
}

template <class C>
void collection<C>::setRelation(Relation relation)
{
  relation_ = std::move(relation);
  isRelation_ = true;
  query_.reset();
}

template <class C>
bool collection<C>::relationIsEmpty() const
{
  if (!relation_.session || !relation_.owner)
    return true;
  // A new owner gets its key from the flush that the query does anyway.
  if (!relation_.owner->isPersisted())
    relation_.session->flush();
  // Asked again after the flush, because an owner that still has no key cannot have related rows.
  return !relation_.owner->isPersisted();
}

template <class C>
Query<C> collection<C>::relationQuery() const
{
  using T = typename C::element_type;
  Session& session = *relation_.session;
  // The owner's key is bound now; a new owner gets it from a flush.
  if (!relation_.owner->isPersisted() && session.transactionActive())
    session.flush();
  if (relation_.type == ManyToOne) {
    // For a relation named post this selects the children whose post_id equals the owner's key.
    Query<C> query = session.template find<T>();
    query.where(detail::quote(relation_.name + "_id") + " = ?").bind(relation_.owner->id());
    return query;
  }
  const std::string& table = session.template tableName<T>();
  Query<C> query = session.template query<C>(
      "select t from " + detail::quote(table) + " t join " + detail::quote(relation_.name) +
      " j on t.\"id\" = j." + detail::quote(table + "_id"));
  query.where("j." + detail::quote(relation_.ownerTable + "_id") + " = ?")
      .bind(relation_.owner->id());
  return query;
}

template <class C>
typename collection<C>::const_iterator collection<C>::begin() const
{
  if (isRelation_) {
    if (relationIsEmpty())
      return end();
    return const_iterator(std::make_shared<const std::vector<C>>(relationQuery().rows()));
  }
  if (!query_)
    return end();
  return const_iterator(std::make_shared<const std::vector<C>>(query_->rows()));
}

template <class C>
typename collection<C>::size_type collection<C>::size() const
{
  if (isRelation_)
    return relationIsEmpty() ? 0 : static_cast<size_type>(relationQuery().count());
  return query_ ? static_cast<size_type>(query_->count()) : 0;
}

template <class C>
C collection<C>::front() const
{
  // Goes through begin(), so the whole result is read even though one row is returned.
  auto i = begin();
  return i == end() ? C() : *i;
}

template <class C>
Query<C> collection<C>::find() const
{
  if (isRelation_ && relation_.session)
    return relationQuery();
  if (query_)
    return *query_;
  throw Exception("Dbo: find() on a collection that belongs to no session");
}

template <class C>
void collection<C>::insert(C value)
{
  if (!isRelation_ || !relation_.owner)
    throw Exception("Dbo: insert() is only for the relation collection of an object held by a "
                    "ptr");
  if (relation_.type == ManyToOne) {
    relation_.link(value, true);
    return;
  }
  Session& session = *relation_.session;
  // The value needs a session before the flush, which then gives new objects the keys bound below.
  if (!value.session())
    session.add(value);
  session.flush();
  using T = typename C::element_type;
  ScopedStatement statement(
      session.connection(),
      "insert into " + detail::quote(relation_.name) + " (" +
          detail::quote(relation_.ownerTable + "_id") + ", " +
          detail::quote(session.template tableName<T>() + "_id") + ") values (?, ?)");
  statement->bind(0, relation_.owner->id());
  statement->bind(1, value.id());
  statement->execute();
}

template <class C>
void collection<C>::erase(C value)
{
  if (!isRelation_ || !relation_.owner)
    throw Exception("Dbo: erase() is only for the relation collection of an object held by a "
                    "ptr");
  if (relation_.type == ManyToOne) {
    // Only the child's reference is cleared; its row stays in the table, and the change is stored
    // by a later flush.
    relation_.link(value, false);
    return;
  }
  Session& session = *relation_.session;
  session.flush();
  using T = typename C::element_type;
  ScopedStatement statement(
      session.connection(),
      "delete from " + detail::quote(relation_.name) + " where " +
          detail::quote(relation_.ownerTable + "_id") + " = ? and " +
          detail::quote(session.template tableName<T>() + "_id") + " = ?");
  statement->bind(0, relation_.owner->id());
  statement->bind(1, value.id());
  statement->execute();
}

} // namespace Dbo
} // namespace Wt

#endif

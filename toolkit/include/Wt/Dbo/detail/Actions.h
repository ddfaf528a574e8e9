#ifndef WT_DBO_DETAIL_ACTIONS_H
#define WT_DBO_DETAIL_ACTIONS_H

// The actions that a mapped class's persist() is run with. Each visits the fields, relations
// and collections in persist() order; the column counter of the statement actions follows the
// column order of the table.

#include <Wt/Dbo/Field.h>
#include <Wt/Dbo/SqlTraits.h>
#include <Wt/Dbo/detail/Mapping.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Wt {
namespace Dbo {

class Session;
class SqlStatement;
template <class C> class ptr;
template <class C> class collection;

namespace detail {

class MappingBase;
template <class C> class MetaDbo;

// Collects the columns and join tables of a class.
class SchemaAction {
public:
  // Without a connection the SQL types are left empty (they depend on the connection's
  // date-time storage and are needed only to create tables).
  SchemaAction(Session& session, SqlConnection* connection, const std::string& table,
               std::vector<ColumnInfo>& columns, std::vector<JoinInfo>& joins)
      : session_(session), connection_(connection), table_(table), columns_(columns), joins_(joins)
  {
  }

  template <typename V> void actField(V& value, std::string_view name, int size);
  template <class C> void actPtr(ptr<C>& value, std::string_view name, int constraints);
  template <class C>
  void actCollection(collection<ptr<C>>& value, RelationType type, std::string_view name);

private:
  Session& session_;
  SqlConnection* connection_;
  const std::string& table_;
  std::vector<ColumnInfo>& columns_;
  std::vector<JoinInfo>& joins_;
};

// Reads the columns of a result row into an object; sets up its relation collections.
template <class Owner> class LoadAction {
public:
  LoadAction(MetaDbo<Owner>& owner, SqlStatement& statement, int column)
      : owner_(owner), statement_(statement), column_(column)
  {
  }

  template <typename V> void actField(V& value, std::string_view name, int size);
  template <class C> void actPtr(ptr<C>& value, std::string_view name, int constraints);
  template <class C>
  void actCollection(collection<ptr<C>>& value, RelationType type, std::string_view name);

private:
  MetaDbo<Owner>& owner_;
  SqlStatement& statement_;
  int column_;
};

// Binds the columns of an object to an insert or update; flushes new objects it refers to
// first, so that their keys exist.
class SaveAction {
public:
  SaveAction(Session& session, SqlStatement& statement, int column)
      : session_(session), statement_(statement), column_(column)
  {
  }

  int column() const { return column_; }

  template <typename V> void actField(V& value, std::string_view name, int size);
  template <class C> void actPtr(ptr<C>& value, std::string_view name, int constraints);
  template <class C> void actCollection(collection<ptr<C>>&, RelationType, std::string_view) {}

private:
  Session& session_;
  SqlStatement& statement_;
  int column_;
};

// Sets up the relation collections of an object that was added to a session.
template <class Owner> class RelationsAction {
public:
  explicit RelationsAction(MetaDbo<Owner>& owner) : owner_(owner) {}

  template <typename V> void actField(V&, std::string_view, int) {}
  template <class C> void actPtr(ptr<C>&, std::string_view, int) {}
  template <class C>
  void actCollection(collection<ptr<C>>& value, RelationType type, std::string_view name);

private:
  MetaDbo<Owner>& owner_;
};

// Empties the relation collections of an object whose session is going away.
class DetachAction {
public:
  template <typename V> void actField(V&, std::string_view, int) {}
  template <class C> void actPtr(ptr<C>&, std::string_view, int) {}
  template <class C> void actCollection(collection<ptr<C>>& value, RelationType, std::string_view)
  {
    value = collection<ptr<C>>();
  }
};

// Sets (or clears) the belongsTo() named `name` that refers to an Owner.
template <class Owner> class LinkAction {
public:
  LinkAction(std::string_view name, ptr<Owner> target) : name_(name), target_(std::move(target)) {}

  template <typename V> void actField(V&, std::string_view, int) {}
  template <class C> void actPtr(ptr<C>& value, std::string_view name, int)
  {
    if constexpr (std::is_same_v<C, Owner>) {
      if (name == name_)
        value = target_;
    }
  }
  template <class C> void actCollection(collection<ptr<C>>&, RelationType, std::string_view) {}

private:
  std::string_view name_;
  ptr<Owner> target_;
};

} // namespace detail
} // namespace Dbo
} // namespace Wt

#endif

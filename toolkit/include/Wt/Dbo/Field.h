#ifndef WT_DBO_FIELD_H
#define WT_DBO_FIELD_H

#include <string_view>

namespace Wt {
namespace Dbo {

template <class C> class ptr;
template <class C> class collection;

/// The kind of relation that a `hasMany()` collection is the many side of.
enum RelationType {
  ManyToOne, ///< the other class has a `belongsTo()` of the same name
  ManyToMany ///< both classes have a `hasMany()` of the same name: the join table
};

/// Foreign-key constraint flags of `belongsTo()`; combine them with `|`.
enum ForeignKeyConstraint {
  NotNull = 0x1,
  OnUpdateCascade = 0x2,
  OnUpdateSetNull = 0x4,
  OnDeleteCascade = 0x8,
  OnDeleteSetNull = 0x10
};

/// Maps `value` to the column `name`, inside a class's `persist(Action&)`. The column's SQL
/// type comes from `sql_value_traits<V>`. Columns appear in the table in persist() order.
template <class Action, typename V>
void field(Action& action, V& value, std::string_view name, int size = -1)
{
  action.actField(value, name, size);
}

/// Maps a many-to-one relation named `name` to the foreign-key column `name` + "_id", which
/// refers to the `id` of the target class's table, with the given `ForeignKeyConstraint`s.
template <class Action, class C>
void belongsTo(Action& action, ptr<C>& value, std::string_view name, int constraints = 0)
{
  action.actPtr(value, name, constraints);
}

/// Maps a collection that is the many side of a relation: for `ManyToOne`, `name` is the name
/// of the other class's `belongsTo()`; for `ManyToMany`, `name` is the join table, which both
/// classes declare with the same name. The collection has no column of its own.
template <class Action, class C>
void hasMany(Action& action, collection<ptr<C>>& value, RelationType type, std::string_view name)
{
  action.actCollection(value, type, name);
}

} // namespace Dbo
} // namespace Wt

#endif

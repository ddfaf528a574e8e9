/*
 * Keeps a flat table of fixed bounds whose cells are stored sparsely, by position and then by
 * role. Only written cells take up an entry; others read as an empty value. Indexes of another
 * model are turned away on both reading and writing.
 */
#include <Wt/WStandardItemModel.h>

#include <stdexcept>
#include <string>

namespace Wt {

WStandardItemModel::WStandardItemModel(int rows, int columns) : rows_(rows), columns_(columns)
{
  if (rows < 0 || columns < 0)
    throw std::invalid_argument("a model cannot have " + std::to_string(rows) + " rows and " +
                                std::to_string(columns) + " columns");
}

WStandardItemModel::~WStandardItemModel() = default;

int WStandardItemModel::rowCount(const WModelIndex& parent) const
{
  return parent.isValid() ? 0 : rows_;
}

int WStandardItemModel::columnCount(const WModelIndex& parent) const
{
  return parent.isValid() ? 0 : columns_;
}

cpp17::any WStandardItemModel::data(const WModelIndex& index, ItemDataRole role) const
{
  if (index.model() != this)
    return {};
  // `find` rather than `[]`, so that reading an unset cell adds no entry.
  const auto cell = values_.find({index.row(), index.column()});
  if (cell == values_.end())
    return {};
  const auto value = cell->second.find(role);
  return value == cell->second.end() ? cpp17::any() : value->second;
}

bool WStandardItemModel::setData(const WModelIndex& index, const cpp17::any& value,
                                 ItemDataRole role)
{
  if (index.model() != this)
    return false;
  // Edit shares the Display entry on writing: after 5 is set with Edit, reading Display gives 5.
  const ItemDataRole stored = role == ItemDataRole::Edit ? ItemDataRole::Display : role;
  values_[{index.row(), index.column()}][stored] = value;
  return true;
}

} // namespace Wt

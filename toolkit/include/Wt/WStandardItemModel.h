#pragma once

#include <Wt/WAbstractItemModel.h>

#include <map>
#include <utility>

namespace Wt {

/// A model of a fixed number of rows and columns that stores the values set with `setData`
/// and holds nothing else: the `data` of a cell that was never set is an empty `any`.
///
/// Subclasses that compute their values override `data` and leave storage unused. Values set
/// for `ItemDataRole::Edit` are stored as the display value, the way editors expect.
class WStandardItemModel : public WAbstractItemModel {
public:
  /// A model of `rows x columns` empty cells. Throws `std::invalid_argument` for a negative
  /// size.
  explicit WStandardItemModel(int rows = 0, int columns = 0);
  ~WStandardItemModel() override;

  int rowCount(const WModelIndex& parent = WModelIndex()) const override;
  int columnCount(const WModelIndex& parent = WModelIndex()) const override;

  using WAbstractItemModel::data;
  cpp17::any data(const WModelIndex& index,
                  ItemDataRole role = ItemDataRole::Display) const override;

  bool setData(const WModelIndex& index, const cpp17::any& value,
               ItemDataRole role = ItemDataRole::Edit) override;

private:
  int rows_;
  int columns_;
  std::map<std::pair<int, int>, std::map<ItemDataRole, cpp17::any>> values_;
};

} // namespace Wt

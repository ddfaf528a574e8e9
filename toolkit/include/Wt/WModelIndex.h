#pragma once

namespace Wt {

class WAbstractItemModel;

/// Points at one cell of an item model: a row, a column and the model. A plain value that
/// only observes its model; it must not be used after the model is gone.
///
/// Default-constructed indexes are invalid; models hand out valid ones (`index(row, column)`).
class WModelIndex {
public:
  /// The invalid index (no model, row and column -1).
  WModelIndex() = default;

  int row() const { return row_; }
  int column() const { return column_; }
  const WAbstractItemModel* model() const { return model_; }

  /// True for an index made by a model.
  bool isValid() const { return model_ != nullptr; }

  bool operator==(const WModelIndex& other) const = default;

private:
  friend class WAbstractItemModel;

  WModelIndex(const WAbstractItemModel* model, int row, int column)
      : model_(model), row_(row), column_(column)
  {
  }

  const WAbstractItemModel* model_ = nullptr;
  int row_ = -1;
  int column_ = -1;
};

} // namespace Wt

#pragma once

#include <Wt/WGlobal.h>
#include <Wt/WModelIndex.h>
#include <Wt/cpp17/any.h>

namespace Wt {

/// A table of values that views (charts) read: `rowCount() x columnCount()` cells, each with
/// one value per `ItemDataRole`. Only flat tables: a `parent` index is accepted for the
/// familiar signatures and must be invalid.
///
/// Ownership: models are shared by the views that show them (`std::shared_ptr`). Threads: a
/// model is used by one thread at a time; concurrent reads are safe while no one writes.
class WAbstractItemModel {
public:
  virtual ~WAbstractItemModel();

  WAbstractItemModel(const WAbstractItemModel&) = delete;
  WAbstractItemModel& operator=(const WAbstractItemModel&) = delete;

  virtual int rowCount(const WModelIndex& parent = WModelIndex()) const = 0;
  virtual int columnCount(const WModelIndex& parent = WModelIndex()) const = 0;

  /// The value of the cell at `index` for `role`; an empty `any` when the cell has none.
  virtual cpp17::any data(const WModelIndex& index,
                          ItemDataRole role = ItemDataRole::Display) const = 0;

  /// `data(index(row, column), role)`.
  cpp17::any data(int row, int column, ItemDataRole role = ItemDataRole::Display) const;

  /// Stores `value` for `role` in the cell at `index`; returns false when the model does not
  /// store values (the default) or the index is invalid.
  virtual bool setData(const WModelIndex& index, const cpp17::any& value,
                       ItemDataRole role = ItemDataRole::Edit);

  /// The index of a cell, or an invalid index when `row` or `column` is out of range.
  virtual WModelIndex index(int row, int column, const WModelIndex& parent = WModelIndex()) const;

protected:
  WAbstractItemModel() = default;

  /// A valid index of this model (no range check).
  WModelIndex createIndex(int row, int column) const { return WModelIndex(this, row, column); }
};

/// The number a model value holds: arithmetic values as they are, strings (`std::string`,
/// `WString`, `const char*`) when the whole text is a number; NaN for anything else, an empty
/// value included.
double asNumber(const cpp17::any& value);

} // namespace Wt

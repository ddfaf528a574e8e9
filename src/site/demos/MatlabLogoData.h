#pragma once

#include <Wt/WStandardItemModel.h>

/// The heights of the surface chart on the expertise page: a fixed 21 x 21 grid in the shape
/// of the well-known L-shaped membrane logo. Symmetric, zero on the 11 x 11 block of rows and
/// columns 0..10, highest (160) at (13, 13) and lowest (-53.682) at (20, 20).
///
/// Immutable and holds no items: only the display role has values. Shared by the chart's grid
/// data (`std::shared_ptr`).
class MatlabLogoData : public Wt::WStandardItemModel {
public:
  MatlabLogoData();
  ~MatlabLogoData() override;

  /// The height at (row, column) as a `double` for the display role; for any other role what
  /// the standard model holds (nothing).
  Wt::cpp17::any data(const Wt::WModelIndex& index,
                      Wt::ItemDataRole role = Wt::ItemDataRole::Display) const override;
};

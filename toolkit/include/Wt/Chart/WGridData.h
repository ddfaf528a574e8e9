#pragma once

#include <Wt/Chart/WAbstractGridData.h>

namespace Wt::Chart {

/// Grid data with its positions in the model: column 0 of rows 1.. holds the x positions,
/// row 0 of columns 1.. the y positions, and the cell at row i + 1, column j + 1 the height
/// at (x_i, y_j). Cell (0, 0) is not read.
class WGridData : public WAbstractGridData {
public:
  /// Throws `std::invalid_argument` for a null model.
  explicit WGridData(std::shared_ptr<WAbstractItemModel> model);
  ~WGridData() override;

  int nbXPoints() const override;
  int nbYPoints() const override;
  double xValue(int i) const override;
  double yValue(int j) const override;
  std::optional<double> zValue(int i, int j) const override;
};

} // namespace Wt::Chart

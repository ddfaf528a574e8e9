#pragma once

#include <Wt/Chart/WAbstractGridData.h>

namespace Wt::Chart {

/// Grid data whose heights are the model's numbers: the cell at row i, column j is the height
/// at x = XMin + i * deltaX, y = YMin + j * deltaY.
class WEquidistantGridData : public WAbstractGridData {
public:
  /// Throws `std::invalid_argument` for a null model or a step that is not positive.
  WEquidistantGridData(std::shared_ptr<WAbstractItemModel> model, double XMin, double deltaX,
                       double YMin, double deltaY);
  ~WEquidistantGridData() override;

  int nbXPoints() const override;
  int nbYPoints() const override;
  double xValue(int i) const override;
  double yValue(int j) const override;
  std::optional<double> zValue(int i, int j) const override;

private:
  double xMin_, deltaX_, yMin_, deltaY_;
};

} // namespace Wt::Chart

/*
 * Presents a table model as a grid with even spacing: rows run along x, columns along y, and the
 * cells hold z. Positions are computed from a start and a step, so the model needs no header
 * values.
 */
#include <Wt/Chart/WEquidistantGridData.h>

#include <cmath>
#include <stdexcept>

namespace Wt::Chart {

WEquidistantGridData::WEquidistantGridData(std::shared_ptr<WAbstractItemModel> model, double XMin,
                                           double deltaX, double YMin, double deltaY)
    : WAbstractGridData(std::move(model)), xMin_(XMin), deltaX_(deltaX), yMin_(YMin),
      deltaY_(deltaY)
{
  // Written as a negated comparison so that a NaN step is refused too; `deltaX <= 0` would let it
  // through.
  if (!(deltaX > 0) || !(deltaY > 0) || !std::isfinite(XMin) || !std::isfinite(YMin))
    throw std::invalid_argument("equidistant grid data needs finite starts and positive steps");
}

WEquidistantGridData::~WEquidistantGridData() = default;

int WEquidistantGridData::nbXPoints() const
{
  return model()->rowCount();
}

int WEquidistantGridData::nbYPoints() const
{
  return model()->columnCount();
}

double WEquidistantGridData::xValue(int i) const
{
  // With a start of 1 and a step of 0.5, row 3 lies at 2.5.
  return xMin_ + i * deltaX_;
}

double WEquidistantGridData::yValue(int j) const
{
  return yMin_ + j * deltaY_;
}

std::optional<double> WEquidistantGridData::zValue(int i, int j) const
{
  const double z = asNumber(model()->data(i, j));
  // A NaN or infinite number counts as a missing point, which range() skips and the chart
  // configuration sends as null.
  return std::isfinite(z) ? std::optional<double>(z) : std::nullopt;
}

} // namespace Wt::Chart

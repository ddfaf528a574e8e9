/*
 * Reads grid data from a table model whose first column holds the x values, first row the y values
 * and remaining cells the z values.
 */
#include <Wt/Chart/WGridData.h>

#include <algorithm>
#include <cmath>

namespace Wt::Chart {

WGridData::WGridData(std::shared_ptr<WAbstractItemModel> model)
    : WAbstractGridData(std::move(model))
{
}

WGridData::~WGridData() = default;

int WGridData::nbXPoints() const
{
  // The header row is not a point; an empty model gives 0, not -1.
  return std::max(0, model()->rowCount() - 1);
}

int WGridData::nbYPoints() const
{
  return std::max(0, model()->columnCount() - 1);
}

double WGridData::xValue(int i) const
{
  return asNumber(model()->data(i + 1, 0));
}

double WGridData::yValue(int j) const
{
  return asNumber(model()->data(0, j + 1));
}

std::optional<double> WGridData::zValue(int i, int j) const
{
  const double z = asNumber(model()->data(i + 1, j + 1));
  // NaN or infinity counts as no value.
  return std::isfinite(z) ? std::optional<double>(z) : std::nullopt;
}

} // namespace Wt::Chart

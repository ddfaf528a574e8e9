/*
 * Drawing settings and value ranges shared by series that lie on a grid. Setters report to the
 * chart through update(), while minimum() and maximum() both rest on range(), which scans the
 * subclass's points anew at each call.
 */
#include <Wt/Chart/WAbstractGridData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Wt::Chart {

WAbstractGridData::~WAbstractGridData() = default;

void WAbstractGridData::setType(Series3DType type)
{
  type_ = type;
  update();
}

void WAbstractGridData::setSurfaceMeshEnabled(bool enabled)
{
  surfaceMesh_ = enabled;
  update();
}

void WAbstractGridData::setPen(const WPen& pen)
{
  pen_ = pen;
  update();
}

double WAbstractGridData::minimum(Axis axis) const
{
  return range(axis).first;
}

double WAbstractGridData::maximum(Axis axis) const
{
  return range(axis).second;
}

std::pair<double, double> WAbstractGridData::range(Axis axis) const
{
  // Starts inverted, so the first finite value replaces both ends: 3, a gap and 7 give 3 .. 7.
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  auto take = [&](double v) {
    if (std::isfinite(v)) {
      low = std::min(low, v);
      high = std::max(high, v);
    }
  };
  const int nx = nbXPoints();
  const int ny = nbYPoints();
  switch (axis) {
  case Axis::X3D:
    for (int i = 0; i < nx; ++i)
      take(xValue(i));
    break;
  case Axis::Y3D:
    for (int j = 0; j < ny; ++j)
      take(yValue(j));
    break;
  case Axis::Z3D:
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j)
        if (const auto z = zValue(i, j))
          take(*z);
    break;
  }
  // Still inverted means that no finite value was taken, as with an empty grid or one made of
  // gaps.
  if (low > high)
    throw std::invalid_argument("the grid data holds no values to take a range of");
  return {low, high};
}

} // namespace Wt::Chart

/*
 * Maps a number to a colour through a list of colour points sorted by value. The constructor
 * enforces what toColor() relies on: at least one point, finite values, ascending order. Values
 * outside the points take the nearest end colour.
 */
#include <Wt/Chart/WStandardColorMap.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Wt::Chart {

namespace {

int mix(int from, int to, double t)
{
  return static_cast<int>(std::lround(from + (to - from) * t));
}

} // namespace

WStandardColorMap::WStandardColorMap(double min, double max,
                                     const std::vector<WColorMapPair>& colors, bool continuous)
    : WAbstractColorMap(min, max), colors_(colors), continuous_(continuous)
{
  if (colors_.empty())
    throw std::invalid_argument("a colour map needs at least one colour point");
  for (const auto& pair : colors_)
    if (!std::isfinite(pair.value))
      throw std::invalid_argument("the values of a colour map's points must be finite");
  // Equal neighbours pass, which allows a sharp colour change at one value.
  if (!std::is_sorted(
          colors_.begin(), colors_.end(),
          [](const WColorMapPair& a, const WColorMapPair& b) { return a.value < b.value; }))
    throw std::invalid_argument(
        "the points of a colour map must be given in ascending order of value");
}

WStandardColorMap::~WStandardColorMap() = default;

WColor WStandardColorMap::toColor(double value) const
{
  value = std::clamp(value, minimum(), maximum());
  if (value <= colors_.front().value)
    return colors_.front().color;
  if (value >= colors_.back().value)
    return colors_.back().color;
  // The value now lies strictly between the first and last points, so the search finds neither the
  // beginning nor the end and both neighbours exist.
  const auto upper =
      std::upper_bound(colors_.begin(), colors_.end(), value,
                       [](double v, const WColorMapPair& pair) { return v < pair.value; });
  const WColorMapPair& high = *upper;
  const WColorMapPair& low = *(upper - 1);
  if (!continuous_)
    return low.color;
  // The divisor is above zero because low.value <= value < high.value. With points at 0 and 10,
  // 2.5 gives t = 0.25, so red going from 0 to 200 becomes 50.
  const double t = (value - low.value) / (high.value - low.value);
  const WColor& a = low.color;
  const WColor& b = high.color;
  return WColor(mix(a.red(), b.red(), t), mix(a.green(), b.green(), t), mix(a.blue(), b.blue(), t),
                mix(a.alpha(), b.alpha(), t));
}

} // namespace Wt::Chart

/*
 * Fixes the value range of a colour map at construction. Both ends must be finite; a minimum equal
 * to the maximum is accepted, so 5 .. 5 passes and 6 .. 5 throws.
 */
#include <Wt/Chart/WAbstractColorMap.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace Wt::Chart {

WAbstractColorMap::WAbstractColorMap(double min, double max) : min_(min), max_(max)
{
  if (!std::isfinite(min) || !std::isfinite(max) || min > max)
    throw std::invalid_argument(
        "a colour map needs a range from a minimum to a larger maximum, not " +
        std::to_string(min) + " .. " + std::to_string(max));
}

WAbstractColorMap::~WAbstractColorMap() = default;

} // namespace Wt::Chart

#pragma once

#include <Wt/Chart/WAbstractColorMap.h>
#include <Wt/WColor.h>

#include <vector>

namespace Wt::Chart {

/// One colour point of a `WStandardColorMap`: values at `value` get `color`.
struct WColorMapPair {
  WColorMapPair(double value, const WColor& color) : value(value), color(color) {}

  double value;
  WColor color;

  bool operator==(const WColorMapPair& other) const = default;
};

/// A colour map through colour points in ascending order of value. Between two points the
/// colour is interpolated (`continuous`) or is the lower point's colour; below the first point
/// it is the first colour, above the last the last colour. Values are first clamped to the
/// map's range.
class WStandardColorMap : public WAbstractColorMap {
public:
  using Pair = WColorMapPair;

  /// Throws `std::invalid_argument` when the range is not `min <= max`, when there is no
  /// point, or when the points are not in ascending order of value.
  WStandardColorMap(double min, double max, const std::vector<WColorMapPair>& colors,
                    bool continuous = false);
  ~WStandardColorMap() override;

  const std::vector<WColorMapPair>& colorMapPairs() const { return colors_; }
  bool isContinuous() const { return continuous_; }

  WColor toColor(double value) const override;

private:
  std::vector<WColorMapPair> colors_;
  bool continuous_;
};

} // namespace Wt::Chart

#pragma once

#include <Wt/WColor.h>

namespace Wt::Chart {

/// Gives a colour to each value of a range, to colour a surface by its height.
///
/// Immutable once made; shared by the series that use it (`std::shared_ptr`), so it may be
/// read from several threads.
class WAbstractColorMap {
public:
  virtual ~WAbstractColorMap();

  WAbstractColorMap(const WAbstractColorMap&) = delete;
  WAbstractColorMap& operator=(const WAbstractColorMap&) = delete;

  /// The range the map covers; values outside it take the colour of the nearer end.
  double minimum() const { return min_; }
  double maximum() const { return max_; }

  /// The colour of `value`.
  virtual WColor toColor(double value) const = 0;

protected:
  /// Throws `std::invalid_argument` unless `min <= max` (both finite).
  WAbstractColorMap(double min, double max);

private:
  double min_;
  double max_;
};

} // namespace Wt::Chart

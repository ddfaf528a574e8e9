#pragma once

#include <Wt/Chart/WChartGlobal.h>
#include <Wt/WAbstractItemModel.h>
#include <Wt/WString.h>

#include <memory>

namespace Wt::Chart {

class WAbstractColorMap;
class WCartesian3DChart;

/// A data series of a 3D chart: values read from a shared model, an optional colour map.
///
/// Ownership: the chart owns its series (`WCartesian3DChart::addDataSeries`); the series
/// shares its model and colour map. Changing a series of a shown chart draws it again.
class WAbstractDataSeries3D {
public:
  virtual ~WAbstractDataSeries3D();

  WAbstractDataSeries3D(const WAbstractDataSeries3D&) = delete;
  WAbstractDataSeries3D& operator=(const WAbstractDataSeries3D&) = delete;

  const std::shared_ptr<WAbstractItemModel>& model() const { return model_; }

  void setTitle(const WString& title);
  const WString& title() const { return title_; }

  /// Colours the series by value through `colorMap`; null draws it in one colour.
  void setColorMap(std::shared_ptr<WAbstractColorMap> colorMap);
  const std::shared_ptr<WAbstractColorMap>& colorMap() const { return colorMap_; }

  /// The smallest and largest value of the series along `axis` (missing values left out).
  /// Throws `std::invalid_argument` when the series holds no value at all.
  virtual double minimum(Axis axis) const = 0;
  virtual double maximum(Axis axis) const = 0;

  /// The chart that holds the series, or null (toolkit-internal: set by the chart).
  WCartesian3DChart* chart() const { return chart_; }
  void setChart(WCartesian3DChart* chart) { chart_ = chart; }

protected:
  /// Throws `std::invalid_argument` for a null model.
  explicit WAbstractDataSeries3D(std::shared_ptr<WAbstractItemModel> model);

  /// Tells the chart that the series changed.
  void update();

private:
  std::shared_ptr<WAbstractItemModel> model_;
  std::shared_ptr<WAbstractColorMap> colorMap_;
  WString title_;
  WCartesian3DChart* chart_ = nullptr;
};

} // namespace Wt::Chart

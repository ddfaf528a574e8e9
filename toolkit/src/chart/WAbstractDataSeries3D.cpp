/*
 * Common part of the 3D data series: a model that must not be null, a title and an optional colour
 * map. Setters store their value and then call update(), which tells the owning chart.
 */
#include <Wt/Chart/WAbstractDataSeries3D.h>

#include <Wt/Chart/WAbstractColorMap.h>
#include <Wt/Chart/WCartesian3DChart.h>

#include <stdexcept>

namespace Wt::Chart {

WAbstractDataSeries3D::WAbstractDataSeries3D(std::shared_ptr<WAbstractItemModel> model)
    : model_(std::move(model))
{
  if (!model_)
    throw std::invalid_argument("a data series needs a model");
}

WAbstractDataSeries3D::~WAbstractDataSeries3D() = default;

void WAbstractDataSeries3D::setTitle(const WString& title)
{
  title_ = title;
  update();
}

void WAbstractDataSeries3D::setColorMap(std::shared_ptr<WAbstractColorMap> colorMap)
{
  colorMap_ = std::move(colorMap);
  update();
}

void WAbstractDataSeries3D::update()
{
  // Null until the series is added to a chart and again after its removal; changes made then are
  // just stored.
  if (chart_)
    chart_->seriesChanged();
}

} // namespace Wt::Chart

/*
 * A chart widget drawn in the browser on a canvas. The server writes the empty element in
 * writeHtml(), and a full render() sends a script that draws the chart from its whole
 * configuration. Setters that affect the drawing store the value and ask for a repaint. The chart
 * owns its series and gives them a pointer back to itself, through which their changes reach it.
 */
#include <Wt/Chart/WCartesian3DChart.h>

#include "app/PageWriter.h"
#include "chart/ChartConfiguration.h"
#include "widgets/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

namespace Wt::Chart {

namespace {

// X3D gets slot 0; the others follow from their distance to it in the enum, so the order of Axis
// decides where settings are kept.
int axisSlot(Axis axis)
{
  return static_cast<int>(axis) - static_cast<int>(Axis::X3D);
}

bool planeHasAxis(Plane plane, Axis axis)
{
  switch (plane) {
  case Plane::XY:
    return axis == Axis::X3D || axis == Axis::Y3D;
  case Plane::XZ:
    return axis == Axis::X3D || axis == Axis::Z3D;
  case Plane::YZ:
    return axis == Axis::Y3D || axis == Axis::Z3D;
  }
  return false;
}

// The default size the renderer draws at, also given to the element so the page keeps the
// chart's place before the script runs.
constexpr int kDefaultWidth = 900;
constexpr int kDefaultHeight = 700;

// The canvas attributes are plain pixel counts, so an automatic size or another unit takes the
// fallback. Pixel values are rounded: 299.6 gives 300.
int pixels(const WLength& length, int fallback)
{
  return length.isAuto() || length.unit() != LengthUnit::Pixel
             ? fallback
             : static_cast<int>(std::lround(length.value()));
}

} // namespace

WCartesian3DChart::WCartesian3DChart(ChartType type)
    : type_(type), renderOptions_(GLRenderOption::ClientSide | GLRenderOption::AntiAliasing)
{
}

WCartesian3DChart::~WCartesian3DChart() = default;

void WCartesian3DChart::setType(ChartType type)
{
  type_ = type;
  repaint();
}

void WCartesian3DChart::setRenderOptions(WFlags<GLRenderOption> options)
{
  renderOptions_ = options;
}

void WCartesian3DChart::setGridEnabled(Plane plane, Axis axis, bool enabled)
{
  // For example, the XY plane takes X3D or Y3D, and Z3D throws before anything is stored.
  if (!planeHasAxis(plane, axis))
    throw std::invalid_argument("grid lines of a plane run along one of its own two axes");
  grid_[static_cast<int>(plane)][axisSlot(axis)] = enabled;
  repaint();
}

bool WCartesian3DChart::isGridEnabled(Plane plane, Axis axis) const
{
  // Asking about an axis outside the plane is no error here and gives false; the test also comes
  // before the array is read.
  return planeHasAxis(plane, axis) && grid_[static_cast<int>(plane)][axisSlot(axis)];
}

// Asks for a repaint even if the caller only reads, so use a const chart for reading.
WAxis& WCartesian3DChart::axis(Axis axis)
{
  repaint(); // the caller may change the axis through the reference
  return axes_[axisSlot(axis)];
}

const WAxis& WCartesian3DChart::axis(Axis axis) const
{
  return axes_[axisSlot(axis)];
}

void WCartesian3DChart::setIntersectionLinesEnabled(bool enabled)
{
  intersectionLines_ = enabled;
  repaint();
}

void WCartesian3DChart::setIntersectionLinesColor(const WColor& color)
{
  intersectionLinesColor_ = color;
  repaint();
}

void WCartesian3DChart::addDataSeries(std::unique_ptr<WAbstractDataSeries3D> series)
{
  if (!series)
    return;
  // From here on the series' own setters reach this chart through update().
  series->setChart(this);
  series_.push_back(std::move(series));
  repaint();
}

// Hands ownership back to the caller, or returns null, without a repaint, if the series is not in
// this chart.
std::unique_ptr<WAbstractDataSeries3D>
WCartesian3DChart::removeDataSeries(WAbstractDataSeries3D* series)
{
  const auto i = std::find_if(series_.begin(), series_.end(),
                              [series](const auto& s) { return s.get() == series; });
  if (i == series_.end())
    return nullptr;
  // Moved out before the erase, which would otherwise destroy the series.
  auto result = std::move(*i);
  series_.erase(i);
  // The series may outlive the chart now, so it must not keep a pointer to it.
  result->setChart(nullptr);
  repaint();
  return result;
}

std::vector<WAbstractDataSeries3D*> WCartesian3DChart::dataSeries() const
{
  std::vector<WAbstractDataSeries3D*> result;
  for (const auto& s : series_)
    result.push_back(s.get());
  return result;
}

void WCartesian3DChart::render(WFlags<RenderFlag> flags)
{
  WInteractWidget::render(flags);
  // Without the Full flag no drawing script is sent.
  if (!flags.test(RenderFlag::Full))
    return;
  std::string script;
  // The flag is kept per chart, so a second chart on the page sends the source again and the
  // browser skips it. The line break before the closing brace keeps a final line comment in the
  // source from swallowing it.
  if (!rendererSent_) {
    // The renderer travels with the first drawing; the guard keeps one copy per page.
    script = "if(!window.Wt3DChart){" + detail::rendererSource() + "\n}\n";
    rendererSent_ = true;
  }
  // The script finds its canvas by this widget's id, the configuration being built afresh from the
  // current data.
  script += "Wt3DChart.render('" + id() + "'," +
            Wt::detail::scriptSafeJson(detail::chartConfiguration(*this)) + ");";
  doJavaScript(script);
}

void WCartesian3DChart::writeHtml(Wt::detail::RenderContext& context, std::ostream& out)
{
  out << "<canvas";
  // Writes the attributes that widgets have in common, with the chart's style class.
  writeCommonAttributes(context, out, "wt-chart3d");
  out << " width=\"" << pixels(width(), kDefaultWidth) << "\" height=\""
      << pixels(height(), kDefaultHeight) << "\"></canvas>";
}

} // namespace Wt::Chart

#pragma once

#include <Wt/Chart/WAbstractDataSeries3D.h>
#include <Wt/Chart/WAxis.h>
#include <Wt/Chart/WChartGlobal.h>
#include <Wt/WColor.h>
#include <Wt/WInteractWidget.h>

#include <array>
#include <memory>
#include <vector>

namespace Wt::Chart {

/// A 3D chart drawn with WebGL in the browser: a box with three axes, grid lines on its back
/// planes, and data series (surfaces coloured by a colour map, with a mesh and the lines where
/// they cross the horizontal grid planes). Visitors turn it by dragging and zoom with the wheel.
///
/// The chart is a `<canvas>` element sized by `resize` (900 x 700 pixels unless set; the widget's
/// decoration style, such as a border, applies to it). When it is rendered, the application
/// gets the renderer script once and the browser draws the chart from a configuration that
/// carries the settings and every value of the series. A browser without WebGL shows a short
/// notice in its place. Every change of a shown chart or of its series draws it again; models
/// are read when the chart is drawn (a model change shows with the next drawing).
///
/// Ownership: the chart owns its series. Threads: the session's, like any widget.
class WCartesian3DChart : public WInteractWidget {
public:
  explicit WCartesian3DChart(ChartType type = ChartType::Scatter);
  ~WCartesian3DChart() override;

  void setType(ChartType type);
  ChartType type() const { return type_; }

  /// Accepted for compatibility (see `GLRenderOption`).
  void setRenderOptions(WFlags<GLRenderOption> options);
  WFlags<GLRenderOption> renderOptions() const { return renderOptions_; }

  /// Draws grid lines on `plane` at the ticks of `axis`, which must be one of the plane's two
  /// axes (else `std::invalid_argument`).
  void setGridEnabled(Plane plane, Axis axis, bool enabled = true);
  bool isGridEnabled(Plane plane, Axis axis) const;

  WAxis& axis(Axis axis);
  const WAxis& axis(Axis axis) const;

  /// The contour lines where each surface meets the horizontal grid planes.
  void setIntersectionLinesEnabled(bool enabled = true);
  bool isIntersectionLinesEnabled() const { return intersectionLines_; }
  void setIntersectionLinesColor(const WColor& color);
  const WColor& intersectionLinesColor() const { return intersectionLinesColor_; }

  /// Adds a series (the chart owns it); null is ignored.
  void addDataSeries(std::unique_ptr<WAbstractDataSeries3D> series);
  /// Takes a series out and hands it back (null when it is not in this chart).
  std::unique_ptr<WAbstractDataSeries3D> removeDataSeries(WAbstractDataSeries3D* series);
  std::vector<WAbstractDataSeries3D*> dataSeries() const;

  /// Toolkit-internal: a series of this chart changed.
  void seriesChanged() { repaint(); }

protected:
  void render(WFlags<RenderFlag> flags) override;
  void writeHtml(Wt::detail::RenderContext& context, std::ostream& out) override;

private:
  ChartType type_;
  WFlags<GLRenderOption> renderOptions_;
  std::array<WAxis, 3> axes_;
  std::array<std::array<bool, 3>, 3> grid_{}; // [plane][axis]
  bool intersectionLines_ = false;
  WColor intersectionLinesColor_{255, 0, 0};
  std::vector<std::unique_ptr<WAbstractDataSeries3D>> series_;
  bool rendererSent_ = false;
};

} // namespace Wt::Chart

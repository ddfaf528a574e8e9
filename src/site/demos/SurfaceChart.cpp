/*
 * Builds the 3D chart of the expertise page: a container whose layout holds one chart, which takes
 * over a surface series reading its heights from a shared model. The browser does the drawing
 * through WebGL. The series is fully set up, colours included, before the chart receives ownership
 * of it.
 */
#include "Demonstrations.h"

#include <Wt/Chart/WCartesian3DChart.h>
#include <Wt/Chart/WEquidistantGridData.h>
#include <Wt/Chart/WStandardColorMap.h>
#include <Wt/WCssDecorationStyle.h>
#include <Wt/WHBoxLayout.h>
#include <Wt/WPen.h>

std::unique_ptr<Wt::WContainerWidget> createSurfaceChart()
{
  using namespace Wt::Chart;

  auto container = std::make_unique<Wt::WContainerWidget>();
  auto* layout = container->setLayout(std::make_unique<Wt::WHBoxLayout>());
  layout->setPreferredImplementation(Wt::LayoutImplementation::JavaScript);

  auto* chart = layout->addWidget(std::make_unique<WCartesian3DChart>(), 0);
  // A surface over numeric X and Y coordinates needs the scatter type.
  chart->setType(ChartType::Scatter);
  chart->setRenderOptions(Wt::GLRenderOption::ClientSide | Wt::GLRenderOption::AntiAliasing);
  chart->decorationStyle().setBorder(
      Wt::WBorder(Wt::BorderStyle::Solid, Wt::BorderWidth::Medium, Wt::WColor(0, 0, 0)));

  chart->setGridEnabled(Plane::XY, Axis::X3D, true);
  chart->setGridEnabled(Plane::XY, Axis::Y3D, true);
  chart->setGridEnabled(Plane::XZ, Axis::X3D, true);
  chart->setGridEnabled(Plane::XZ, Axis::Z3D, true);
  chart->setGridEnabled(Plane::YZ, Axis::Y3D, true);
  chart->setGridEnabled(Plane::YZ, Axis::Z3D, true);

  chart->axis(Axis::X3D).setTitle("X");
  chart->axis(Axis::Y3D).setTitle("Y");
  chart->axis(Axis::Z3D).setTitle("Z");

  chart->setIntersectionLinesEnabled(true);
  chart->setIntersectionLinesColor(Wt::WColor(0, 255, 255, 255));

  auto model = std::make_shared<MatlabLogoData>();
  // Both directions start at -10 with step 1, so 21 points reach 10; the peak at (13, 13) lies at
  // x = 3, y = 3.
  auto series = std::make_unique<WEquidistantGridData>(model, -10.0, 1.0, -10.0, 1.0);
  series->setType(Series3DType::Surface);
  series->setSurfaceMeshEnabled(true);
  Wt::WPen meshPen(Wt::WColor(0, 0, 255));
  meshPen.setWidth(0);
  meshPen.setStyle(Wt::PenStyle::DashDotDotLine);
  series->setPen(meshPen);

  // Colours blend between the three stops: height 0 lies halfway from -53 to 53 and so shows about
  // (128, 128, 255).
  series->setColorMap(std::make_shared<WStandardColorMap>(
      series->minimum(Axis::Z3D), series->maximum(Axis::Z3D),
      std::vector<WColorMapPair>{{-53.0, Wt::WColor(255, 0, 255)},
                                 {53.0, Wt::WColor(0, 255, 255)},
                                 {160.0, Wt::WColor(255, 255, 0)}},
      true));

  chart->addDataSeries(std::move(series));
  chart->resize(900, 700);
  return container;
}

/*
 * Tests the 3D chart by rendering it and reading back the JSON that its script hands to the
 * browser's renderer. renderedConfiguration does the rendering and parsing, and the first test
 * compares the result with a complete expected object. The others check the canvas markup, that
 * the renderer's code is sent once, which grid lines a plane allows, and who owns a data series.
 */
#include <Wt/Chart/WCartesian3DChart.h>

#include <Wt/Chart/WEquidistantGridData.h>
#include <Wt/Chart/WStandardColorMap.h>
#include <Wt/WStandardItemModel.h>
#include <Wt/WString.h>

#include "RenderedScripts.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

namespace json = boost::json;
using namespace Wt::Chart;

// Heights are row minus column, from -2 to 1. Cell (1, 2) stays empty to show how a missing value
// is drawn.
std::shared_ptr<Wt::WStandardItemModel> model2x3()
{
  auto model = std::make_shared<Wt::WStandardItemModel>(2, 3);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      if (r != 1 || c != 2)
        model->setData(model->index(r, c), 1.0 * r - c);
  return model;
}

// Renders the chart and returns the argument of its render call. The chart's id is part of the
// search text, and any number of calls other than one is an error.
json::object renderedConfiguration(WCartesian3DChart& chart)
{
  const auto rendered = renderWidget(chart);
  const auto calls = callArguments(rendered.script(), "Wt3DChart.render('" + chart.id() + "',");
  if (calls.size() != 1)
    throw std::runtime_error("expected one render call");
  return calls.front().as_object();
}

TEST(WCartesian3DChart, DrawsItsSettingsAndSeriesInTheBrowser)
{
  WCartesian3DChart chart;
  chart.setType(ChartType::Scatter);
  chart.setGridEnabled(Plane::XY, Axis::X3D);
  chart.setGridEnabled(Plane::XZ, Axis::Z3D);
  chart.setGridEnabled(Plane::YZ, Axis::Y3D);
  chart.axis(Axis::X3D).setTitle("X");
  // A non-ASCII letter, quotes and a closing script tag: the title must survive the trip through
  // the script and parse back unchanged.
  chart.axis(Axis::Z3D).setTitle("Höhe \"z\" </script>");
  chart.setIntersectionLinesEnabled(true);
  chart.setIntersectionLinesColor(Wt::WColor(0, 255, 255, 255));
  auto series = std::make_unique<WEquidistantGridData>(model2x3(), -1.0, 2.0, 5.0, 0.5);
  series->setType(Series3DType::Surface);
  series->setSurfaceMeshEnabled(true);
  Wt::WPen pen(Wt::WColor(0, 0, 255));
  pen.setWidth(0);
  series->setPen(pen);
  // The range is read from the series, -2 to 1 here, so this must happen before the series is
  // moved into the chart.
  series->setColorMap(std::make_shared<WStandardColorMap>(
      series->minimum(Axis::Z3D), series->maximum(Axis::Z3D),
      std::vector<WColorMapPair>{{-2.0, Wt::WColor(255, 0, 255)}, {1.0, Wt::WColor(255, 255, 0)}},
      true));
  chart.addDataSeries(std::move(series));
  chart.resize(640, 480);

  // Positions follow from start and step: X is -1 and -1 + 2 = 1, Y is 5, 5.5 and 6. The empty
  // cell appears as null. Boost.JSON does not treat an integer as equal to a double, so sizes and
  // coordinates are written with a decimal point and colour parts without.
  const json::value expected = json::parse(R"({
    "width": 640.0, "height": 480.0, "type": "scatter",
    "axes": {"x": {"title": "X"}, "y": {"title": ""}, "z": {"title": "Höhe \"z\" </script>"}},
    "gridLines": {"xy": {"x": true, "y": false}, "xz": {"x": false, "z": true},
                  "yz": {"y": true, "z": false}},
    "intersectionLines": {"enabled": true, "color": [0, 255, 255, 255]},
    "series": [{
      "type": "surface",
      "grid": {"xs": [-1.0, 1.0], "ys": [5.0, 5.5, 6.0], "z": [[0.0, -1.0, -2.0], [1.0, 0.0, null]]},
      "surfaceMesh": true,
      "meshPen": {"color": [0, 0, 255, 255], "width": 0.0, "style": "solid"},
      "colorMap": {"min": -2.0, "max": 1.0, "continuous": true,
                   "points": [[-2.0, [255, 0, 255, 255]], [1.0, [255, 255, 0, 255]]]}
    }]
  })");
  json::object config = renderedConfiguration(chart);
  // This text is localised, so it is compared with the message bundle and then taken out before
  // the whole object is compared.
  EXPECT_EQ(config["noWebGLText"].as_string(),
            Wt::WString::tr("Wt.WCartesian3DChart.no-webgl").toUTF8());
  config.erase("noWebGLText");
  EXPECT_EQ(json::value(config), expected) << json::serialize(config);
}

TEST(WCartesian3DChart, IsACanvasThatBringsTheRendererOnce)
{
  WCartesian3DChart chart;
  chart.resize(900, 700);
  chart.setStyleClass("demo");
  const auto first = renderWidget(chart);
  // The size appears twice: the style sets the size on the page, the canvas attributes the size of
  // the drawing surface.
  EXPECT_EQ(first.html, "<canvas id=\"" + chart.id() +
                            "\" class=\"wt-chart3d demo\" style=\"width:900px;height:700px;\""
                            " width=\"900\" height=\"700\"></canvas>");
  const std::string script = first.script();
  EXPECT_NE(script.find("if(!window.Wt3DChart){"), std::string::npos);
  EXPECT_NE(script.find("window.Wt3DChart = (function"), std::string::npos)
      << "the renderer itself";
  // The renderer has to be defined before the call that uses it.
  EXPECT_LT(script.find("window.Wt3DChart = (function"), script.find("Wt3DChart.render('"));
  EXPECT_EQ(script.find("</script"), std::string::npos) << "texts cannot end a script element";

  // A change after the first rendering calls for a new render call, but not for the renderer
  // again. Each renderWidget call makes its own context, so that memory cannot lie in the context.
  chart.setIntersectionLinesEnabled(true);
  const auto again = renderWidget(chart);
  EXPECT_EQ(again.script().find("window.Wt3DChart = (function"), std::string::npos);
  EXPECT_EQ(callArguments(again.script(), "Wt3DChart.render('" + chart.id() + "',").size(), 1u);
}

TEST(WCartesian3DChart, GridLinesRunAlongThePlanesOwnAxes)
{
  WCartesian3DChart chart;
  // All nine pairs of plane and axis: a plane accepts the two axes it is named after and refuses
  // the third.
  const struct {
    Plane plane;
    Axis axis;
    bool allowed;
  } cases[] = {
      {Plane::XY, Axis::X3D, true},  {Plane::XY, Axis::Y3D, true},  {Plane::XY, Axis::Z3D, false},
      {Plane::XZ, Axis::X3D, true},  {Plane::XZ, Axis::Y3D, false}, {Plane::XZ, Axis::Z3D, true},
      {Plane::YZ, Axis::X3D, false}, {Plane::YZ, Axis::Y3D, true},  {Plane::YZ, Axis::Z3D, true},
  };
  for (const auto& c : cases) {
    if (c.allowed) {
      chart.setGridEnabled(c.plane, c.axis, true);
      EXPECT_TRUE(chart.isGridEnabled(c.plane, c.axis));
    } else {
      EXPECT_THROW(chart.setGridEnabled(c.plane, c.axis, true), std::invalid_argument);
      // A refused call must leave the setting off as well as throw.
      EXPECT_FALSE(chart.isGridEnabled(c.plane, c.axis));
    }
  }
}

TEST(WCartesian3DChart, OwnsItsSeriesUntilTakenBack)
{
  WCartesian3DChart chart;
  auto owned = std::make_unique<WEquidistantGridData>(model2x3(), 0, 1, 0, 1);
  // The plain pointer is taken before the move, which empties owned; it later serves to name the
  // series for removal.
  WAbstractDataSeries3D* series = owned.get();
  chart.addDataSeries(std::move(owned));
  EXPECT_EQ(series->chart(), &chart);
  EXPECT_EQ(chart.dataSeries(), std::vector<WAbstractDataSeries3D*>{series});
  auto back = chart.removeDataSeries(series);
  EXPECT_EQ(back.get(), series);
  // Removal hands ownership back and clears the link to the chart, so the series keeps no pointer
  // to a chart it may outlive.
  EXPECT_EQ(back->chart(), nullptr);
  EXPECT_TRUE(chart.dataSeries().empty());
  // Without series the configuration still has an array, an empty one, rather than no entry.
  EXPECT_EQ(renderedConfiguration(chart)["series"], json::array());
}

} // namespace

/*
 * Translates a 3D chart into the JSON object its browser renderer draws from. chartConfiguration()
 * gathers size, axes, grid lines and texts, then adds one object per drawable series, built by
 * series() from the grid values, the mesh pen and an optional colour map. The helpers turn C++
 * enums and colours into the renderer's strings and arrays, and gaps in the data into null.
 * rendererSource() supplies the script that reads the result.
 */
#include "chart/ChartConfiguration.h"

#include <Wt/Chart/WAbstractGridData.h>
#include <Wt/Chart/WCartesian3DChart.h>
#include <Wt/Chart/WStandardColorMap.h>

#include <boost/json.hpp>

#include <cmath>
#include <map>
#include <string_view>

namespace Wt::detail {
const std::map<std::string, std::string_view>& chartRendererFiles();
}

namespace Wt::Chart::detail {

namespace {

namespace json = boost::json;

// A colour map of another kind than the standard one reaches the renderer as this many
// samples, interpolated between.
constexpr int kColorMapSamples = 64;

// Four numbers in the fixed order red, green, blue, alpha.
json::array color(const WColor& c)
{
  return {c.red(), c.green(), c.blue(), c.alpha()};
}

// JSON has no notation for NaN or infinity, so these become null.
json::value number(double v)
{
  return std::isfinite(v) ? json::value(v) : json::value(nullptr);
}

const char* seriesType(Series3DType type)
{
  switch (type) {
  case Series3DType::Point:
    return "point";
  case Series3DType::Surface:
    return "surface";
  case Series3DType::Bar:
    return "bar";
  }
  // Reached only by a value outside the enumerators; a new series type needs a case above or it is
  // drawn as points.
  return "point";
}

// Gives the range and a list of [value, colour] points. A standard map hands over its own pairs
// and says whether colours blend between them; another kind is sampled through toColor().
json::object colorMap(const WAbstractColorMap& map)
{
  json::object result{{"min", map.minimum()}, {"max", map.maximum()}};
  json::array points;
  if (const auto* standard = dynamic_cast<const WStandardColorMap*>(&map)) {
    result["continuous"] = standard->isContinuous();
    for (const auto& pair : standard->colorMapPairs())
      points.push_back(json::array{pair.value, color(pair.color)});
  } else {
    result["continuous"] = true;
    for (int k = 0; k < kColorMapSamples; ++k) {
      // Dividing by one less than the sample count puts the first sample on the minimum and the
      // last on the maximum. For a range of 0 to 126 the step is 2: k = 1 gives 2 and k = 63 gives
      // 126.
      const double v = map.minimum() + (map.maximum() - map.minimum()) * k / (kColorMapSamples - 1);
      points.push_back(json::array{v, color(map.toColor(v))});
    }
  }
  result["points"] = std::move(points);
  return result;
}

// Here z[i][j] belongs to xs[i] and ys[j], so a grid of 3 by 2 points gives three rows of two
// values. Swapping the loops would transpose the surface.
json::object grid(const WAbstractGridData& data)
{
  const int nx = data.nbXPoints();
  const int ny = data.nbYPoints();
  json::array xs, ys, z;
  for (int i = 0; i < nx; ++i)
    xs.push_back(number(data.xValue(i)));
  for (int j = 0; j < ny; ++j)
    ys.push_back(number(data.yValue(j)));
  for (int i = 0; i < nx; ++i) {
    json::array row;
    row.reserve(ny);
    for (int j = 0; j < ny; ++j) {
      const auto v = data.zValue(i, j);
      // A missing point stays in its row as null; leaving it out would shift the later values to
      // the wrong y.
      row.push_back(v ? json::value(*v) : json::value(nullptr));
    }
    z.push_back(std::move(row));
  }
  return {{"xs", std::move(xs)}, {"ys", std::move(ys)}, {"z", std::move(z)}};
}

// The renderer's names of the pen styles (a pen without lines turns the mesh off instead).
const char* penStyle(PenStyle style)
{
  switch (style) {
  case PenStyle::None:
  case PenStyle::SolidLine:
    return "solid";
  case PenStyle::DashLine:
    return "dash";
  case PenStyle::DotLine:
    return "dot";
  case PenStyle::DashDotLine:
    return "dashdot";
  case PenStyle::DashDotDotLine:
    return "dashdotdot";
  }
  return "solid";
}

json::object series(const WAbstractGridData& data)
{
  // The mesh is drawn only if it is enabled and its pen has a line style. The pen is sent in
  // either case.
  json::object result{{"type", seriesType(data.type())},
                      {"grid", grid(data)},
                      {"surfaceMesh", data.isSurfaceMeshEnabled() &&
                                          data.pen().style() != PenStyle::None},
                      {"meshPen", json::object{{"color", color(data.pen().color())},
                                               {"width", data.pen().width().toPixels()},
                                               {"style", penStyle(data.pen().style())}}}};
  // Title and colour map are optional keys, absent when the series has none.
  if (!data.title().empty())
    result["title"] = data.title().toUTF8();
  if (data.colorMap())
    result["colorMap"] = colorMap(*data.colorMap());
  return result;
}

json::object axis(const WAxis& axis)
{
  return {{"title", axis.title().toUTF8()}};
}

} // namespace

json::object chartConfiguration(const WCartesian3DChart& chart)
{
  json::object config;
  // Sizes are sent only when given in pixels. For an automatic or relative size the key is left
  // out, and the canvas element gets its default size from WCartesian3DChart::writeHtml().
  if (chart.width().unit() == LengthUnit::Pixel && !chart.width().isAuto())
    config["width"] = chart.width().value();
  if (chart.height().unit() == LengthUnit::Pixel && !chart.height().isAuto())
    config["height"] = chart.height().value();
  config["type"] = chart.type() == ChartType::Category ? "category" : "scatter";
  config["axes"] = json::object{{"x", axis(chart.axis(Axis::X3D))},
                                {"y", axis(chart.axis(Axis::Y3D))},
                                {"z", axis(chart.axis(Axis::Z3D))}};
  // Each plane lists just the two axes that span it, the same pairs that setGridEnabled() accepts.
  config["gridLines"] =
      json::object{{"xy", json::object{{"x", chart.isGridEnabled(Plane::XY, Axis::X3D)},
                                       {"y", chart.isGridEnabled(Plane::XY, Axis::Y3D)}}},
                   {"xz", json::object{{"x", chart.isGridEnabled(Plane::XZ, Axis::X3D)},
                                       {"z", chart.isGridEnabled(Plane::XZ, Axis::Z3D)}}},
                   {"yz", json::object{{"y", chart.isGridEnabled(Plane::YZ, Axis::Y3D)},
                                       {"z", chart.isGridEnabled(Plane::YZ, Axis::Z3D)}}}};
  config["intersectionLines"] = json::object{{"enabled", chart.isIntersectionLinesEnabled()},
                                             {"color", color(chart.intersectionLinesColor())}};
  // Sent along because the text is translated on the server, while only the browser can find out
  // that WebGL is lacking.
  config["noWebGLText"] = WString::tr("Wt.WCartesian3DChart.no-webgl").toUTF8();
  json::array list;
  for (const WAbstractDataSeries3D* s : chart.dataSeries()) {
    // The cast gives null for a series that is not grid data; it is left out like a grid that is
    // too small.
    const auto* data = dynamic_cast<const WAbstractGridData*>(s);
    if (data && data->nbXPoints() >= 2 && data->nbYPoints() >= 2)
      list.push_back(series(*data));
  }
  config["series"] = std::move(list);
  return config;
}

const std::string& rendererSource()
{
  // Copied once, at the first call, and shared from then on. at() throws if the file is not in the
  // map, in which case the next call tries again.
  static const std::string source(Wt::detail::chartRendererFiles().at("chart3d.js"));
  return source;
}

} // namespace Wt::Chart::detail

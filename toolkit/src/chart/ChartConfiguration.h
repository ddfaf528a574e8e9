#pragma once

// What the browser's chart renderer draws: the configuration that `Wt3DChart.render` takes,
// built from a chart's settings and every value of its series.

#include <boost/json/object.hpp>

#include <string>

namespace Wt::Chart {
class WCartesian3DChart;
}

namespace Wt::Chart::detail {

/// The renderer's configuration for `chart`. Texts are resolved now (in the calling thread's
/// locale). Missing values are null; an empty series (no grid of at least 2 x 2) is left out.
boost::json::object chartConfiguration(const WCartesian3DChart& chart);

/// The renderer's source (it defines `window.Wt3DChart`).
const std::string& rendererSource();

} // namespace Wt::Chart::detail

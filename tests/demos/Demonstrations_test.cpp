/*
 * Checks three demonstration widgets, a surface chart, an embedded WebAssembly program and a map,
 * by what they send to the browser. Each test opens a Session, which renders the page in Wt's test
 * environment, and adds the widget afterwards through a zero-delay timer. It then searches the
 * scripts, updates or HTML collected so far. For the chart and the map, the arguments of the
 * page's JavaScript call are read as JSON and compared with the expected configuration.
 */
#include "site/demos/Demonstrations.h"

#include "../toolkit/tests/chart/ScriptCalls.h"
#include "site/demos/ZeroDelayTimer.h"

#include <Wt/Chart/WCartesian3DChart.h>
#include <Wt/WCssDecorationStyle.h>
#include <Wt/Test/WTestEnvironment.h>
#include <Wt/WApplication.h>
#include <Wt/WBoxLayout.h>
#include <Wt/WGoogleMap.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

namespace json = boost::json;

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int occurrences(const std::string& text, const std::string& part)
{
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// A session whose page has reached the browser; demonstrations are then added the way the
// site's pages add them, by a zero-delay timer.
struct Session {
  // The order matters: the application is built from the environment, which must know its root
  // directory by then, and the page can be rendered only once the application exists.
  Session()
  {
    env.setAppRoot(ORVANTA_SOURCE_DIR "/approot/");
    app = std::make_unique<Wt::WApplication>(env);
    page = env.renderPage();
  }

  // The lambda captures locals by reference, which works because runTimers() fires it before this
  // function returns. If the timer did not fire, the result stays null. The root container owns
  // the widget; the caller only borrows the pointer.
  template <class Build> Wt::WWidget* addLater(Build build)
  {
    Wt::WWidget* added = nullptr;
    startZeroDelayTimer([&] { added = app->root()->addWidget(build()); });
    env.runTimers();
    return added;
  }

  // The newline keeps a search text from matching across the seam between two scripts.
  std::string allScripts() const
  {
    std::string all;
    for (const auto& s : env.scripts())
      all += s + "\n";
    return all;
  }

  std::string allUpdates() const
  {
    std::string all;
    for (const auto& u : env.updates())
      all += u + "\n";
    return all;
  }

  // Declared before app so that it is destroyed after it; the application refers to the
  // environment.
  Wt::Test::WTestEnvironment env;
  std::unique_ptr<Wt::WApplication> app;
  std::string page;
};

// Returns null if the widget is no container, has no box layout, holds more or fewer than one
// widget, or holds one of another type. Callers must check before they use the pointer.
template <class W> W* onlyLayoutWidget(Wt::WWidget* container)
{
  auto* c = dynamic_cast<Wt::WContainerWidget*>(container);
  auto* layout = c ? dynamic_cast<Wt::WBoxLayout*>(c->layout()) : nullptr;
  if (!layout || layout->widgets().size() != 1)
    return nullptr;
  return dynamic_cast<W*>(layout->widgets().front());
}

TEST(SurfaceChart, DrawsTheLogoWithItsColourMapOverTheDataRange)
{
  Session session;
  Wt::WWidget* container = session.addLater(createSurfaceChart);
  auto* chart = onlyLayoutWidget<Wt::Chart::WCartesian3DChart>(container);
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->renderOptions(),
            Wt::GLRenderOption::ClientSide | Wt::GLRenderOption::AntiAliasing);
  EXPECT_EQ(chart->decorationStyle().cssText(), "border:medium solid rgb(0,0,0);");

  // The widget id ties the search to this chart, and the closing quote after it keeps an id that
  // merely starts the same from matching.
  const auto calls = callArguments(session.allScripts(), "Wt3DChart.render('" + chart->id() + "',");
  ASSERT_EQ(calls.size(), 1u);
  const json::object& config = calls.front().as_object();
  // The decimal point is needed: Boost.JSON does not treat the integer 900 as equal to the double
  // 900.0.
  EXPECT_EQ(config.at("width"), json::value(900.0));
  EXPECT_EQ(config.at("height"), json::value(700.0));
  EXPECT_EQ(config.at("type"), json::value("scatter"));
  EXPECT_EQ(config.at("axes"),
            json::parse(R"({"x":{"title":"X"},"y":{"title":"Y"},"z":{"title":"Z"}})"));
  EXPECT_EQ(config.at("gridLines"),
            json::parse(R"({"xy":{"x":true,"y":true},"xz":{"x":true,"z":true},
                                                    "yz":{"y":true,"z":true}})"));
  EXPECT_EQ(config.at("intersectionLines"),
            json::parse(R"({"enabled":true,"color":[0,255,255,255]})"));

  const json::object& series = config.at("series").at(0).as_object();
  EXPECT_EQ(series.at("type"), json::value("surface"));
  EXPECT_EQ(series.at("surfaceMesh"), json::value(true));
  EXPECT_EQ(series.at("meshPen"),
            json::parse(R"({"color":[0,0,255,255],"width":0.0,"style":"dashdotdot"})"));
  // The range follows the data, from the lowest to the highest value checked in the grid below,
  // while the colour points sit at rounded steps. The minimum -53.682 therefore lies below the
  // first point, -53.
  EXPECT_EQ(series.at("colorMap"), json::parse(R"({"min":-53.682,"max":160.0,"continuous":true,
      "points":[[-53.0,[255,0,255,255]],[53.0,[0,255,255,255]],[160.0,[255,255,0,255]]]})"));
  const json::object& grid = series.at("grid").as_object();
  // With 21 even steps from -10 to 10, index 13 stands for 3 and index 20 for 10. Both samples
  // below lie on the diagonal, so they hold whichever axis is indexed first.
  ASSERT_EQ(grid.at("xs").as_array().size(), 21u);
  EXPECT_EQ(grid.at("xs").at(0), json::value(-10.0));
  EXPECT_EQ(grid.at("xs").at(20), json::value(10.0));
  EXPECT_EQ(grid.at("ys").at(0), json::value(-10.0));
  EXPECT_EQ(grid.at("ys").at(20), json::value(10.0));
  EXPECT_EQ(grid.at("z").at(13).at(13), json::value(160.0));
  EXPECT_EQ(grid.at("z").at(20).at(20), json::value(-53.682));
}

TEST(OceanDemo, ProvidesTheProgramsElementsAndRequiresItsLoaderOneCycleLater)
{
  Session session;
  Wt::WWidget* first = session.addLater(createOceanDemo);
  ASSERT_NE(first, nullptr);
  const std::string html = session.env.html(first);
  for (const char* part : {"id=\"canvas\"", "id='spinner'", "id=\"status\">Downloading...</div>",
                           "<style>", "center-text", "height:1000px"})
    EXPECT_NE(html.find(part), std::string::npos) << part << " in " << html;
  // A plain text search, so a word beginning with "on" after a space would fail it as well, not
  // just an attribute.
  EXPECT_EQ(html.find(" on"), std::string::npos) << "no event-handler attribute: " << html;
  EXPECT_EQ(occurrences(session.allUpdates(), "addEventListener('contextmenu'"), 1)
      << "the canvas keeps the context menu away through a listener";

  EXPECT_EQ(occurrences(session.allUpdates(), "/css/webasm.css"), 1)
      << "the sheet comes with the fragment";
  // addLater has already run the timers once, so this shows that the loader is not part of the
  // update that brings the canvas.
  EXPECT_EQ(occurrences(session.allUpdates(), "webasm/Ocean.js"), 0)
      << "the loader comes a cycle later";
  session.env.runTimers();
  EXPECT_EQ(occurrences(session.allUpdates(), "webasm/Ocean.js"), 1);

  // A second demonstration in the same session. The counts cover all updates since the session
  // began, so they must stay at 1.
  session.addLater(createOceanDemo);
  session.env.runTimers();
  EXPECT_EQ(occurrences(session.allUpdates(), "webasm/Ocean.js"), 1) << "opened twice, loaded once";
  EXPECT_EQ(occurrences(session.allUpdates(), "/css/webasm.css"), 1);
}

TEST(CreateMap, ShowsTheOfficeWithOneMarkerAndItsInfoWindowOpen)
{
  Session session;
  Wt::WWidget* example = session.addLater(CreateMap);
  // CreateMap is passed as a function, and addLater returns a plain widget pointer, so the cast
  // checks which class it really builds.
  ASSERT_NE(dynamic_cast<GoogleMapExample*>(example), nullptr);
  EXPECT_NE(session.env.html(example).find("height:400px"), std::string::npos);
  auto* map = onlyLayoutWidget<Wt::WGoogleMap>(example);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->apiVersion(), Wt::GoogleMapsVersion::v3);

  const auto calls = callArguments(session.allScripts(), "WtGoogleMap.show('" + map->id() + "',");
  ASSERT_EQ(calls.size(), 1u);
  const json::object& config = calls.front().as_object();
  EXPECT_EQ(config.at("mapTypeControl"), json::value("default"));
  EXPECT_EQ(config.at("scrollWheelZoom"), json::value(true));
  // Arrays compare in order, so the sequence of the four calls is checked along with their values;
  // all of them must use the same coordinates.
  EXPECT_EQ(config.at("operations"), json::parse(R"([
      ["marker", 13.7246005, 100.5297896], ["center", 13.7246005, 100.5297896],
      ["infoWindow", 13.7246005, 100.5297896, "<p><strong>Our Office</strong></p>"],
      ["panTo", 13.7246005, 100.5297896]])"));
}

} // namespace

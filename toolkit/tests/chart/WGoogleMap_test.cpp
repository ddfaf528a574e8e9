/*
 * Renders the map widget and reads back the script calls it puts in the page. A map that is drawn,
 * for the first time or again, comes with a show call that carries its whole configuration, while
 * calls made on a map already in the page travel as apply calls. The API address and key are
 * server properties, so the tests about them create a ConfiguredServer before they build the map
 * or the content security policy. The JSON found in the scripts is then compared with literal
 * expectations.
 */
#include <Wt/WGoogleMap.h>

#include <Wt/Test/WTestEnvironment.h>
#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WServer.h>
#include <Wt/WString.h>

#include "RenderedScripts.h"
#include "app/ContentSecurityPolicy.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

namespace json = boost::json;
namespace fs = std::filesystem;
using Wt::WGoogleMap;

const WGoogleMap::Coordinate office(13.7246005, 100.5297896);

json::object shownConfiguration(const RenderedWidget& rendered, const WGoogleMap& map)
{
  // The map's id is part of the search text, so show calls for other maps are not counted. A wrong
  // count throws, because gtest's ASSERT macros can be used only in functions that return void;
  // the exception still fails the calling test.
  const auto calls = callArguments(rendered.script(), "WtGoogleMap.show('" + map.id() + "',");
  if (calls.size() != 1)
    throw std::runtime_error("expected one show call");
  return calls.front().as_object();
}

// A server made from a configuration file in a temporary folder (not started), so that the
// map reads its properties.
class ConfiguredServer {
public:
  // The process id keeps test programs that run at the same time apart. Within one process the
  // path is the same for each server, so one must be gone before the next is made; the loops below
  // ensure this by declaring it inside the loop body. The properties go into the file as raw XML,
  // so callers escape special characters themselves.
  explicit ConfiguredServer(const std::string& properties)
      : folder_(fs::temp_directory_path() / ("wt-map-test-" + std::to_string(::getpid())))
  {
    fs::create_directories(folder_ / "docroot");
    fs::create_directories(folder_ / "approot");
    // The unnamed stream is closed at the end of this statement, so the whole file is written
    // before the server is constructed with its path.
    std::ofstream(folder_ / "wt_config.xml")
        << "<server><application-settings location=\"*\"><properties>" << properties
        << "</properties></application-settings></server>";
    std::string args[] = {"test",
                          "--docroot",
                          (folder_ / "docroot").string(),
                          "--approot",
                          (folder_ / "approot").string(),
                          "-c",
                          (folder_ / "wt_config.xml").string()};
    // The pointers refer to the buffers of the strings in args, which therefore have to stay alive
    // and unchanged during the constructor call.
    char* argv[std::size(args)];
    for (std::size_t i = 0; i < std::size(args); ++i)
      argv[i] = args[i].data();
    server_ = std::make_unique<Wt::WServer>(static_cast<int>(std::size(args)), argv);
  }
  ~ConfiguredServer()
  {
    // The server goes first, while its folders still exist. Left to the member destructors, it
    // would be destroyed after the folder had been removed.
    server_.reset();
    fs::remove_all(folder_);
  }

private:
  fs::path folder_;
  std::unique_ptr<Wt::WServer> server_;
};

TEST(WGoogleMap, ShowsItsSettingsAndCallsInOrderOnceTheApiHasLoaded)
{
  ConfiguredServer server("<property name=\"google_api_key\">k</property>");
  WGoogleMap map(Wt::GoogleMapsVersion::v3);
  map.setMapTypeControl(Wt::MapTypeControl::Default);
  map.enableScrollWheelZoom();
  map.addMarker(office);
  map.setCenter(office);
  map.openInfoWindow(office, "<p><strong>Our Office</strong></p>");
  map.panTo(office);

  const auto rendered = renderWidget(map);
  EXPECT_EQ(rendered.html, "<div id=\"" + map.id() + "\" class=\"wt-google-map\"></div>");
  // The map type control and the wheel zoom are settings with their own entries, whereas the other
  // four calls become operations in the order they were made. The zoom of 13 was not set above, so
  // it is the default.
  const json::value expected = json::parse(R"({
    "script": "https://maps.googleapis.com/maps/api/js?key=k&callback=WtGoogleMapReady",
    "zoom": 13, "mapTypeControl": "default", "scrollWheelZoom": true,
    "operations": [["marker", 13.7246005, 100.5297896], ["center", 13.7246005, 100.5297896],
                   ["infoWindow", 13.7246005, 100.5297896, "<p><strong>Our Office</strong></p>"],
                   ["panTo", 13.7246005, 100.5297896]]
  })");
  json::object config = shownConfiguration(rendered, map);
  // The fallback text is localized, so it is compared with its message and then taken out, which
  // leaves an object that can be matched as a whole. The order of keys does not matter in that
  // match, but the order of operations does.
  EXPECT_EQ(config["unavailable"].as_string(),
            Wt::WString::tr("Wt.WGoogleMap.unavailable").toUTF8());
  config.erase("unavailable");
  EXPECT_EQ(json::value(config), expected) << json::serialize(config);

  const std::string script = rendered.script();
  EXPECT_NE(script.find("window.WtGoogleMap = window.WtGoogleMap ||"), std::string::npos)
      << "the loader comes with the first map";
  // The loader has to be defined before the call that uses it. Both searches are known to succeed
  // here: a missing show call would already have thrown in shownConfiguration.
  EXPECT_LT(script.find("window.WtGoogleMap ="), script.find("WtGoogleMap.show('" + map.id()));
}

TEST(WGoogleMap, TakesTheApiAddressAndKeyFromTheConfiguration)
{
  // Without a key there is no script, even if an address is set. The third key is first unescaped
  // as XML to Ab-12 &x="y" and then percent-encoded, so its ampersand cannot start a new
  // parameter. The last address already has a query, so the key is joined with & and not with ?.
  const struct {
    const char* properties;
    const char* script;
  } cases[] = {
      {"", ""},
      {"<property name=\"google_api_url\">http://127.0.0.1:9/maps.js</property>", ""},
      {"<property name=\"google_api_key\">Ab-12 &amp;x=\"y\"</property>",
       "https://maps.googleapis.com/maps/api/"
       "js?key=Ab-12%20%26x%3D%22y%22&callback=WtGoogleMapReady"},
      {"<property name=\"google_api_url\">http://127.0.0.1:9/maps.js?v=3</property>"
       "<property name=\"google_api_key\">k</property>",
       "http://127.0.0.1:9/maps.js?v=3&key=k&callback=WtGoogleMapReady"},
  };
  for (const auto& c : cases) {
    ConfiguredServer server(c.properties);
    WGoogleMap map;
    const auto config = shownConfiguration(renderWidget(map), map);
    EXPECT_EQ(config.at("script").as_string(), c.script) << c.properties;
  }
}

TEST(WGoogleMap, PagesAllowTheVendorsHostsOnlyWithAKey)
{
  const struct {
    const char* properties;
    const char* scripts;
  } cases[] = {
      {"", "'self' 'nonce-n' 'wasm-unsafe-eval';"},
      {"<property name=\"google_api_url\">https://maps.example/js</property>",
       "'self' 'nonce-n' 'wasm-unsafe-eval';"},
      {"<property name=\"google_api_key\">k</property>",
       "'self' 'nonce-n' 'wasm-unsafe-eval' https://maps.googleapis.com https://*.googleapis.com "
       "https://*.gstatic.com https://*.google.com;"},
      {"<property name=\"google_api_url\">http://127.0.0.1:9/maps.js?v=3</property>"
       "<property name=\"google_api_key\">k</property>",
       "'self' 'nonce-n' 'wasm-unsafe-eval' http://127.0.0.1:9 https://*.googleapis.com "},
      {"<property name=\"google_api_url\">https://a.example;script-src *</property>"
       "<property name=\"google_api_key\">k</property>",
       "'self' 'nonce-n' 'wasm-unsafe-eval';"},
  };
  for (const auto& c : cases) {
    ConfiguredServer server(c.properties);
    const std::string policy = Wt::detail::contentSecurityPolicy("n");
    // The semicolon at the end of most expectations pins the end of the source list, so an extra
    // host would fail the match. The fourth one stops earlier and checks just the beginning.
    EXPECT_NE(policy.find("script-src " + std::string(c.scripts)), std::string::npos)
        << c.properties << ": " << policy;
    // This search covers the whole policy, so the vendor's hosts may not turn up in other
    // directives either when there is no key.
    EXPECT_EQ(policy.find("googleapis") != std::string::npos,
              std::string(c.scripts).find("googleapis") != std::string::npos)
        << c.properties << ": " << policy;
  }
}

TEST(WGoogleMap, SendsLaterCallsToTheShownMapAndReplaysThemWhenDrawnAgain)
{
  WGoogleMap map;
  map.addMarker(office);
  const auto first = renderWidget(map);
  ASSERT_EQ(shownConfiguration(first, map).at("operations").as_array().size(), 1u);

  // A centre given with a zoom level is recorded as two operations, the centre first.
  map.setCenter(WGoogleMap::Coordinate(-33.5, 151.25), 9);
  const auto update = renderWidget(map);
  const auto applied = callArguments(update.script(), "WtGoogleMap.apply('" + map.id() + "',");
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[0], json::parse(R"([["center", -33.5, 151.25]])"));
  EXPECT_EQ(applied[1], json::parse(R"([["zoom", 9]])"));
  EXPECT_EQ(update.script().find("window.WtGoogleMap ="), std::string::npos)
      << "the loader is sent once";
  // Rendering the widget a second time also yields a show call, and it must repeat the full
  // history, including the marker from before the first rendering.
  EXPECT_EQ(
      shownConfiguration(update, map).at("operations"),
      json::parse(
          R"([["marker", 13.7246005, 100.5297896], ["center", -33.5, 151.25], ["zoom", 9]])"));
}

TEST(WGoogleMap, CallsOnAMapInThePageTravelWithTheNextUpdate)
{
  Wt::Test::WTestEnvironment env;
  Wt::WApplication app(env);
  auto* map = app.root()->addNew<WGoogleMap>();
  map->addMarker(office);
  app.enableUpdates(true);
  // The page is rendered before the task runs, so the marker belongs to the first drawing and the
  // later panTo has to reach the browser as a push.
  env.renderPage();
  env.post([&] {
    map->panTo(WGoogleMap::Coordinate(1.5, 2.5));
    app.triggerUpdate();
  });
  ASSERT_EQ(env.runPostedTasks(), 1);
  ASSERT_EQ(env.pushes().size(), 1u);
  const json::value push = json::parse(env.pushes().front());
  // The push carries its scripts as an array; joining them lets one search cover them all.
  std::string scripts;
  for (const auto& script : push.at("js").as_array())
    scripts += std::string(script.as_string()) + "\n";
  EXPECT_EQ(callArguments(scripts, "WtGoogleMap.show('" + map->id() + "',").size(), 0u)
      << "the map is not drawn again";
  const auto applied = callArguments(scripts, "WtGoogleMap.apply('" + map->id() + "',");
  ASSERT_EQ(applied.size(), 1u) << scripts;
  EXPECT_EQ(applied[0], json::parse(R"([["panTo", 1.5, 2.5]])"));
}

TEST(WGoogleMap, FiltersInfoWindowContents)
{
  // Event handler attributes, script elements with their content and javascript: links are dropped
  // while the markup around them stays. Text that is not well-formed is shown escaped, as plain
  // text.
  const struct {
    const char* html;
    const char* shown;
  } cases[] = {
      {"<p><strong>Our Office</strong></p>", "<p><strong>Our Office</strong></p>"},
      {"<p onclick=\"steal()\">Hi<script>steal()</script></p>", "<p>Hi</p>"},
      {"<a href=\"javascript:steal()\">x</a>", "<a>x</a>"},
      {"<p>unclosed", "&lt;p&gt;unclosed"},
  };
  for (const auto& c : cases) {
    WGoogleMap map;
    map.openInfoWindow(office, Wt::WString::fromUTF8(c.html));
    const auto config = shownConfiguration(renderWidget(map), map);
    // An infoWindow operation is name, latitude, longitude, contents, hence index 3.
    EXPECT_EQ(config.at("operations").at(0).at(3).as_string(), c.shown) << c.html;
  }
}

TEST(WGoogleMap, RefusesPositionsOffTheEarth)
{
  const struct {
    double latitude, longitude;
    bool valid;
  } cases[] = {{13.7246005, 100.5297896, true},
               {-90, -180, true},
               {90, 180, true},
               {90.5, 0, false},
               {0, -180.5, false},
               {NAN, 0, false}};
  for (const auto& c : cases) {
    if (c.valid)
      EXPECT_NO_THROW(WGoogleMap::Coordinate(c.latitude, c.longitude));
    else
      EXPECT_THROW(WGoogleMap::Coordinate(c.latitude, c.longitude), std::invalid_argument);
  }
}

} // namespace

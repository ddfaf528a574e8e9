/*
 * Turns each call that adds a marker, moves the centre, zooms, pans or opens an info window into a
 * small JSON array. The arrays are kept in call order and, once the map has been shown, also sent
 * to the browser straight away. A full render sends the whole list again inside the configuration
 * for WtGoogleMap.show, so a map built anew gets back everything asked of it. The control type and
 * scroll wheel setting are plain fields that travel only in that configuration.
 */
#include <Wt/WGoogleMap.h>

#include <Wt/Utils.h>
#include <Wt/WServer.h>

#include "app/PageWriter.h"
#include "core/XhtmlFilter.h"
#include "widgets/RenderContext.h"

#include <boost/json.hpp>

#include <map>
#include <ostream>
#include <stdexcept>
#include <string_view>

namespace Wt {

namespace detail {
const std::map<std::string, std::string_view>& mapLoaderFiles();
}

namespace {

namespace json = boost::json;

constexpr const char* kDefaultApiUrl = "https://maps.googleapis.com/maps/api/js";
constexpr int kDefaultZoom = 13;
// The global function the vendor's script calls once the API is ready (see WGoogleMap.js).
constexpr const char* kReadyCallback = "WtGoogleMapReady";

// The fallback covers both a missing server instance and a property the configuration does not
// set.
std::string property(const std::string& name, const std::string& fallback)
{
  std::string value;
  const WServer* server = WServer::instance();
  return server && server->readConfigurationProperty(name, value) ? value : fallback;
}

/// Empty without a key: the vendor serves no map without one, and the page's policy allows
/// the vendor's hosts only when a key is set (see ContentSecurityPolicy.h).
std::string apiScriptUrl()
{
  const std::string key = property("google_api_key", "");
  if (key.empty())
    return {};
  std::string url = property("google_api_url", kDefaultApiUrl);
  // A configured address may already carry a query: one ending in "js?v=3" continues with "&key=",
  // one ending in "js" with "?key=".
  url += url.find('?') == std::string::npos ? '?' : '&';
  return url + "key=" + Utils::urlEncode(key) + "&callback=" + kReadyCallback;
}

const char* controlName(MapTypeControl control)
{
  switch (control) {
  case MapTypeControl::None:
    return "none";
  case MapTypeControl::Default:
    return "default";
  case MapTypeControl::Menu:
    return "menu";
  case MapTypeControl::HorizontalBar:
    return "bar";
  }
  return "default";
}

// The first element names the operation, the rest are its arguments, as in ["marker",52.5,13.4].
std::string operation(const char* kind, const WGoogleMap::Coordinate& position)
{
  return json::serialize(json::array{kind, position.latitude(), position.longitude()});
}

const std::string& loaderSource()
{
  // Copied once, on first use; at() throws std::out_of_range if the name is not in the map.
  static const std::string source(detail::mapLoaderFiles().at("WGoogleMap.js"));
  return source;
}

} // namespace

WGoogleMap::Coordinate::Coordinate(double latitude, double longitude)
    : latitude_(latitude), longitude_(longitude)
{
  // The comparisons are negated as a whole so that NaN, for which each of them is false, is
  // rejected too. The limits themselves are accepted.
  if (!(latitude >= -90 && latitude <= 90) || !(longitude >= -180 && longitude <= 180))
    throw std::invalid_argument("a position needs a latitude in -90..90 and a longitude in "
                                "-180..180 degrees, not " +
                                std::to_string(latitude) + ", " + std::to_string(longitude));
}

WGoogleMap::WGoogleMap(GoogleMapsVersion version) : version_(version) {}

WGoogleMap::~WGoogleMap() = default;

void WGoogleMap::addMarker(const Coordinate& position)
{
  record(operation("marker", position));
}

void WGoogleMap::setCenter(const Coordinate& position)
{
  record(operation("center", position));
}

// Records two operations, centre before zoom, and a replay keeps that order.
void WGoogleMap::setCenter(const Coordinate& position, int zoom)
{
  setCenter(position);
  setZoom(zoom);
}

void WGoogleMap::setZoom(int zoom)
{
  record(json::serialize(json::array{"zoom", zoom}));
}

void WGoogleMap::openInfoWindow(const Coordinate& position, const WString& html)
{
  // Contents that do not parse are shown as text rather than dropped.
  auto filtered = detail::XhtmlFilter::filter(html.toUTF8());
  // The filtered or escaped text is what gets recorded, so a replay sends the same contents
  // without filtering again.
  record(
      json::serialize(json::array{"infoWindow", position.latitude(), position.longitude(),
                                  filtered ? *filtered : WWebWidget::escapeText(html).toUTF8()}));
}

void WGoogleMap::panTo(const Coordinate& position)
{
  record(operation("panTo", position));
}

void WGoogleMap::setMapTypeControl(MapTypeControl type)
{
  // Not recorded as an operation: a full render reads just the latest value.
  mapTypeControl_ = type;
  repaint();
}

void WGoogleMap::enableScrollWheelZoom()
{
  scrollWheelZoom_ = true;
  repaint();
}

void WGoogleMap::disableScrollWheelZoom()
{
  scrollWheelZoom_ = false;
  repaint();
}

void WGoogleMap::record(const std::string& operation)
{
  // Stored even when it is also sent now, because the next full render must replay it. The text
  // has to be valid JSON, since both this method and render() parse it again.
  operations_.push_back(operation);
  if (shown_)
    doJavaScript("WtGoogleMap.apply('" + id() + "'," +
                 detail::scriptSafeJson(json::array{json::parse(operation)}) + ");");
}

void WGoogleMap::render(WFlags<RenderFlag> flags)
{
  WInteractWidget::render(flags);
  // Other updates are left to the base class; rebuilding the map for them would replay all
  // operations.
  if (!flags.test(RenderFlag::Full))
    return;
  json::array operations;
  for (const auto& operation : operations_)
    operations.push_back(json::parse(operation));
  json::object config{{"script", apiScriptUrl()},
                      {"zoom", kDefaultZoom},
                      {"mapTypeControl", controlName(mapTypeControl_)},
                      {"scrollWheelZoom", scrollWheelZoom_},
                      {"operations", std::move(operations)},
                      {"unavailable", WString::tr("Wt.WGoogleMap.unavailable").toUTF8()}};
  std::string script;
  // The loader goes out once, ahead of the show call in the same script. The line break keeps a
  // closing line comment in the loader from swallowing that call.
  if (!loaderSent_) {
    script = loaderSource() + '\n';
    loaderSent_ = true;
  }
  doJavaScript(script + "WtGoogleMap.show('" + id() + "'," + detail::scriptSafeJson(config) + ");");
  // From here on record() sends operations itself; earlier ones have just gone out in the
  // configuration.
  shown_ = true;
}

void WGoogleMap::writeHtml(detail::RenderContext& context, std::ostream& out)
{
  out << "<div";
  writeCommonAttributes(context, out, "wt-google-map");
  out << "></div>";
}

} // namespace Wt

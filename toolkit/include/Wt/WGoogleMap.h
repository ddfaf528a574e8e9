#pragma once

#include <Wt/WInteractWidget.h>
#include <Wt/WString.h>

#include <string>
#include <vector>

namespace Wt {

/// The version of the Google Maps JavaScript API a map asks for. Version 2 no longer exists:
/// both values load version 3.
enum class GoogleMapsVersion { v2 = 0, v3 = 1 };

/// The control with which visitors switch between map types (road map, satellite, ...).
enum class MapTypeControl { None = 0, Default = 1, Menu = 2, HorizontalBar = 3 };

/// A map of the Google Maps JavaScript API, loaded in the visitor's browser.
///
/// The widget is a `div`. When it is first shown, the browser loads the API script from the
/// configuration property "google_api_url" (default https://maps.googleapis.com/maps/api/js)
/// with the key of the property "google_api_key" (it is a browser key, visible in the page,
/// to be restricted to the site by the vendor's console; without one nothing is loaded and
/// the notice shows, and the page policy does not allow the vendor), then creates the map
/// with the settings made here and applies the calls made here (markers, centre, info windows,
/// panning) in the order they were made. Calls made after the map was shown reach it with the
/// next update. When the script cannot be loaded the map's area shows a short notice; nothing
/// throws.
///
/// Info window contents are XHTML filtered of anything unsafe (scripts, event handlers, unsafe
/// URLs). Threads: the session's, like any widget.
class WGoogleMap : public WInteractWidget {
public:
  /// A position in decimal degrees. A plain value.
  class Coordinate {
  public:
    Coordinate() = default;
    /// Throws `std::invalid_argument` unless -90 <= latitude <= 90 and
    /// -180 <= longitude <= 180.
    Coordinate(double latitude, double longitude);

    double latitude() const { return latitude_; }
    double longitude() const { return longitude_; }

    bool operator==(const Coordinate& other) const = default;

  private:
    double latitude_ = 0;
    double longitude_ = 0;
  };

  explicit WGoogleMap(GoogleMapsVersion version = GoogleMapsVersion::v3);
  ~WGoogleMap() override;

  void addMarker(const Coordinate& position);
  /// Centres the map on `position` (keeping the zoom level, 13 unless set).
  void setCenter(const Coordinate& position);
  /// Centres the map on `position` at `zoom` (0: the whole earth .. about 21: buildings).
  void setCenter(const Coordinate& position, int zoom);
  void setZoom(int zoom);
  /// Opens an information window at `position` showing `html` (filtered XHTML).
  void openInfoWindow(const Coordinate& position, const WString& html);
  /// Moves the map to `position` with an animation.
  void panTo(const Coordinate& position);

  void setMapTypeControl(MapTypeControl type);
  MapTypeControl mapTypeControl() const { return mapTypeControl_; }
  void enableScrollWheelZoom();
  void disableScrollWheelZoom();
  bool isScrollWheelZoomEnabled() const { return scrollWheelZoom_; }

  GoogleMapsVersion apiVersion() const { return version_; }

protected:
  void render(WFlags<RenderFlag> flags) override;
  void writeHtml(Wt::detail::RenderContext& context, std::ostream& out) override;

private:
  GoogleMapsVersion version_;
  MapTypeControl mapTypeControl_ = MapTypeControl::Default;
  bool scrollWheelZoom_ = false;
  bool loaderSent_ = false;
  bool shown_ = false;
  // Every call, in order, as the browser's operations (JSON arrays): a map rendered anew (a
  // repaint replaces its element) replays them.
  std::vector<std::string> operations_;

  void record(const std::string& operation);
};

} // namespace Wt

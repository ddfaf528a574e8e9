#pragma once

#include <Wt/WContainerWidget.h>

namespace Wt {
class WGoogleMap;
}

/// The contact page's map of the office: a 400 pixel high box filled by a map centred on the
/// office, with one marker and its information window open.
class GoogleMapExample : public Wt::WContainerWidget {
public:
  /// The office, in decimal degrees (North Sathorn Road, Bangkok).
  static constexpr double kOfficeLatitude = 13.7246005;
  static constexpr double kOfficeLongitude = 100.5297896;

  GoogleMapExample();
  ~GoogleMapExample() override;

private:
  Wt::WGoogleMap* map_; // owned by the layout
};

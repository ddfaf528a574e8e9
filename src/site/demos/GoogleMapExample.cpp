/*
 * Builds the office map: a box of fixed height whose layout gives its whole area to one map,
 * centred and marked at the same coordinate.
 */
#include "GoogleMapExample.h"

#include "Demonstrations.h"

#include <Wt/WGoogleMap.h>
#include <Wt/WHBoxLayout.h>

#include <memory>

GoogleMapExample::GoogleMapExample()
{
  auto* layout = setLayout(std::make_unique<Wt::WHBoxLayout>());
  // The map takes its height from the box, so the box needs one.
  setHeight(400);

  map_ = layout->addWidget(std::make_unique<Wt::WGoogleMap>(Wt::GoogleMapsVersion::v3), 1);
  map_->setMapTypeControl(Wt::MapTypeControl::Default);
  map_->enableScrollWheelZoom();

  const Wt::WGoogleMap::Coordinate office(kOfficeLatitude, kOfficeLongitude);
  map_->addMarker(office);
  map_->setCenter(office);
  map_->openInfoWindow(office, "<p><strong>Our Office</strong></p>");
  map_->panTo(office);
}

GoogleMapExample::~GoogleMapExample() = default;

std::unique_ptr<Wt::WWidget> CreateMap()
{
  return std::make_unique<GoogleMapExample>();
}

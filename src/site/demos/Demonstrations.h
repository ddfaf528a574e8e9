#pragma once

// The demonstrations of the expertise and contact pages. Each function builds a new widget for
// the caller to own; all must be called inside a session.

#include "GoogleMapExample.h"
#include "MatlabLogoData.h"

#include <Wt/WContainerWidget.h>
#include <Wt/WTemplate.h>

#include <memory>

/// A WebGL surface chart of `MatlabLogoData` (900 x 700 pixels) in a container.
std::unique_ptr<Wt::WContainerWidget> createSurfaceChart();

/// The WebAssembly ocean: the elements its loader script "webasm/Ocean.js" draws into (spinner,
/// status line, progress bar, a 960 x 720 canvas). Adds the style sheet "/css/webasm.css" now
/// and requires the loader one event cycle later.
std::unique_ptr<Wt::WTemplate> createOceanDemo();

/// A new `GoogleMapExample`.
std::unique_ptr<Wt::WWidget> CreateMap();

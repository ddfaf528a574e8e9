#pragma once

#include <Wt/WString.h>

namespace Wt::Chart {

/// One axis of a 3D chart. Owned by the chart (`WCartesian3DChart::axis`); the range follows
/// the data.
class WAxis {
public:
  WAxis() = default;

  WAxis(const WAxis&) = delete;
  WAxis& operator=(const WAxis&) = delete;

  /// The title drawn beside the axis (a literal or a message key; plain text).
  void setTitle(const WString& title);
  const WString& title() const { return title_; }

private:
  WString title_;
};

} // namespace Wt::Chart

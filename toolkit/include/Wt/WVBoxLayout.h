#pragma once

#include <Wt/WBoxLayout.h>

namespace Wt {

/// A `WBoxLayout` from top to bottom.
class WVBoxLayout : public WBoxLayout {
public:
  WVBoxLayout() : WBoxLayout(Direction::TopToBottom) {}
};

} // namespace Wt

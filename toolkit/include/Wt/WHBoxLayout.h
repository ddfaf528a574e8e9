#pragma once

#include <Wt/WBoxLayout.h>

namespace Wt {

/// A `WBoxLayout` from left to right.
class WHBoxLayout : public WBoxLayout {
public:
  WHBoxLayout() : WBoxLayout(Direction::LeftToRight) {}
};

} // namespace Wt

#pragma once

// The classes the application's theme gives widgets of a role.

#include <Wt/WTheme.h>

#include <string>

namespace Wt::detail {

/// The theme's classes for `role` in the running application ("" without a theme).
std::string themeClasses(ThemeRole role);

} // namespace Wt::detail

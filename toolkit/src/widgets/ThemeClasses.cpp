/*
 * Looks up a role's classes in the running application's theme; empty outside a session.
 */
#include "widgets/ThemeClasses.h"

#include <Wt/WApplication.h>

namespace Wt::detail {

std::string themeClasses(ThemeRole role)
{
  WApplication* app = WApplication::instance();
  if (!app || !app->theme())
    return "";
  return app->theme()->styleClasses(role);
}

} // namespace Wt::detail

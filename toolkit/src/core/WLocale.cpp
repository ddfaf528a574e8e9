/*
 * Builds a locale from its name, a null pointer counting as empty, and finds the current context's
 * locale or else a default one.
 */
#include <Wt/WLocale.h>

#include "core/Localization.h"

namespace Wt {

WLocale::WLocale(const std::string& name) : name_(name) {}

WLocale::WLocale(const char* name) : name_(name ? name : "") {}

const WLocale& WLocale::currentLocale()
{
  static const WLocale defaultLocale;
  const detail::LocalizationContext* context = detail::LocalizationContext::current();
  return context ? context->locale() : defaultLocale;
}

} // namespace Wt

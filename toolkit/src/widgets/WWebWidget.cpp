/*
 * Forwards both HTML escaping overloads to detail::escapeText; the std::string one overwrites its
 * argument and returns a reference to it.
 */
#include <Wt/WWebWidget.h>

#include "core/Escaping.h"

namespace Wt {

WWebWidget::WWebWidget() = default;

WString WWebWidget::escapeText(const WString& text, bool newlinesToo)
{
  return detail::escapeText(text, newlinesToo);
}

std::string& WWebWidget::escapeText(std::string& text, bool newlinesToo)
{
  text = detail::escapeText(text, newlinesToo);
  return text;
}

} // namespace Wt

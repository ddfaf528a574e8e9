/*
 * Writes a button element with a text and an optional link. Setters store and repaint, and the
 * format is checked again at each rendering, because text and format can be changed separately.
 */
#include <Wt/WPushButton.h>

#include "widgets/RenderContext.h"
#include "widgets/TextRendering.h"
#include "widgets/ThemeClasses.h"

#include <stdexcept>

namespace Wt {

WPushButton::WPushButton() { setInline(true); }

WPushButton::WPushButton(const WString& text, TextFormat format) : text_(text), format_(format)
{
  setInline(true);
}

bool WPushButton::setText(const WString& text)
{
  // The text is stored even if it does not parse; the result only reports that.
  text_ = text;
  repaint();
  return detail::textIsValid(text_, format_);
}

void WPushButton::setTextFormat(TextFormat format)
{
  format_ = format;
  repaint();
}

void WPushButton::setLink(const WLink& link)
{
  link_ = link;
  repaint();
}

void WPushButton::setValueFromBrowser(const std::string*, const bool*)
{
  // A button takes no value from the browser, so one that arrives is refused.
  throw std::invalid_argument("button " + id() + " has no value");
}

void WPushButton::writeHtml(detail::RenderContext& context, std::ostream& out)
{
  out << "<button type=\"button\"";
  writeCommonAttributes(context, out, detail::themeClasses(ThemeRole::Button));
  if (!isEnabled())
    out << " disabled=\"disabled\"";
  // A button element has no href, so the target travels in a data attribute.
  if (!link_.isNull())
    out << " data-wt-href=" << detail::RenderContext::attribute(link_.resolveUrl());
  // Text that does not fit its format is written as plain text, so its markup shows as characters.
  out << '>'
      << detail::renderText(text_, detail::textIsValid(text_, format_) ? format_ : TextFormat::Plain)
      << "</button>";
}

} // namespace Wt

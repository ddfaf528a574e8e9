/*
 * Writes a check box as a label around the input and its text, inside a span or div. The wrapper
 * takes the common attributes and theme classes, the input the form attributes. The state changes
 * through setChecked, which repaints, or from the browser through setValueFromBrowser, which emits
 * a signal instead.
 */
#include <Wt/WCheckBox.h>

#include "widgets/RenderContext.h"
#include "widgets/TextRendering.h"
#include "widgets/ThemeClasses.h"

#include <stdexcept>

namespace Wt {

WCheckBox::WCheckBox() { setInline(true); }

WCheckBox::WCheckBox(const WString& text) : text_(text) { setInline(true); }

void WCheckBox::setText(const WString& text)
{
  text_ = text;
  repaint();
}

void WCheckBox::setChecked(bool checked)
{
  checked_ = checked;
  repaint();
}

void WCheckBox::setValueFromBrowser(const std::string*, const bool* checked)
{
  if (!checked)
    throw std::invalid_argument("the value of check box " + id() + " must be true or false");
  if (*checked == checked_)
    return;
  // Set before the signal, so that slots reading the state see the new one.
  checked_ = *checked;
  if (checked_)
    checkedSignal_.emit();
  else
    unCheckedSignal_.emit();
}

void WCheckBox::writeHtml(detail::RenderContext& context, std::ostream& out)
{
  const char* tag = isInline() ? "span" : "div";
  out << '<' << tag;
  writeCommonAttributes(context, out, detail::themeClasses(ThemeRole::CheckBox));
  out << "><label><input type=\"checkbox\"";
  writeFormAttributes(out);
  if (checked_)
    out << " checked=\"checked\"";
  out << " /> " << detail::renderText(text_, TextFormat::XHTML) << "</label></" << tag << '>';
}

} // namespace Wt

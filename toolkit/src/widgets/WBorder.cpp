/*
 * Builds the value of a CSS border: the width first, then the style, then the color unless it is
 * the default one.
 */
#include <Wt/WBorder.h>

namespace Wt {

WBorder::WBorder(BorderStyle style, BorderWidth width, const WColor& color)
    : style_(style), width_(width), color_(color)
{
}

WBorder::WBorder(BorderStyle style, const WLength& width, const WColor& color)
    : style_(style), width_(BorderWidth::Explicit), explicitWidth_(width), color_(color)
{
}

std::string WBorder::cssText() const
{
  // Both tables are indexed by enumerator value, so their order must match the enums. Explicit has
  // no entry in widths and is tested for first.
  static const char* const styles[] = {"none",   "hidden", "dotted", "dashed", "solid",
                                       "double", "groove", "ridge",  "inset",  "outset"};
  static const char* const widths[] = {"thin", "medium", "thick"};
  if (style_ == BorderStyle::None)
    return "none";
  std::string css = width_ == BorderWidth::Explicit ? explicitWidth_.cssText()
                                                    : widths[static_cast<int>(width_)];
  css += ' ';
  css += styles[static_cast<int>(style_)];
  if (!color_.isDefault())
    css += ' ' + color_.cssText();
  return css;
}

} // namespace Wt

#include <Wt/WCssDecorationStyle.h>

namespace Wt {

void WCssDecorationStyle::setBackgroundColor(const WColor& color)
{
  background_ = color;
  if (changed_)
    changed_();
}

void WCssDecorationStyle::setForegroundColor(const WColor& color)
{
  foreground_ = color;
  if (changed_)
    changed_();
}

void WCssDecorationStyle::setCursor(Cursor cursor)
{
  cursor_ = cursor;
  if (changed_)
    changed_();
}

void WCssDecorationStyle::setBold(bool bold)
{
  bold_ = bold;
  if (changed_)
    changed_();
}

std::string WCssDecorationStyle::cssText() const
{
  static const char* const cursors[] = {"auto", "default", "crosshair", "pointer", "wait", "text", "help"};
  std::string css;
  if (!background_.isDefault())
    css += "background-color:" + background_.cssText() + ';';
  if (!foreground_.isDefault())
    css += "color:" + foreground_.cssText() + ';';
  if (cursor_ != Cursor::Auto)
    css += std::string("cursor:") + cursors[static_cast<int>(cursor_)] + ';';
  if (bold_)
    css += "font-weight:bold;";
  return css;
}

} // namespace Wt

/*
 * Collects colours, cursor, weight and borders and turns them into one string of CSS declarations.
 * Setters store their value and then call changed_, if one is set, so that the holder can react;
 * cssText() builds the string anew from the stored fields at each call.
 */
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

namespace {

// The position here is the slot in borders_, and sideNames in cssText() must follow the same
// order.
constexpr Side cssSides[] = {Side::Top, Side::Right, Side::Bottom, Side::Left};

std::size_t sideIndex(Side side)
{
  for (std::size_t i = 0; i < 4; ++i)
    if (cssSides[i] == side)
      return i;
  return 0;
}

} // namespace

void WCssDecorationStyle::setBorder(const WBorder& border, WFlags<Side> sides)
{
  for (std::size_t i = 0; i < 4; ++i)
    if (sides.test(cssSides[i]))
      borders_[i] = border;
  if (changed_)
    changed_();
}

const WBorder& WCssDecorationStyle::border(Side side) const
{
  return borders_[sideIndex(side)];
}

std::string WCssDecorationStyle::cssText() const
{
  // Indexed by the numeric value of Cursor, so the entries must stay in the order of that enum.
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
  static const char* const sideNames[] = {"top", "right", "bottom", "left"};
  // Four equal borders give one "border:" declaration, or nothing if their style is None.
  // Otherwise each side is written, a None side included.
  const bool allEqual = borders_[0] == borders_[1] && borders_[0] == borders_[2] &&
                        borders_[0] == borders_[3];
  if (allEqual) {
    if (borders_[0].style() != BorderStyle::None)
      css += "border:" + borders_[0].cssText() + ';';
  } else {
    for (std::size_t i = 0; i < 4; ++i)
      css += std::string("border-") + sideNames[i] + ':' + borders_[i].cssText() + ';';
  }
  return css;
}

} // namespace Wt

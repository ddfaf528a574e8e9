#pragma once

#include <Wt/WBorder.h>
#include <Wt/WColor.h>
#include <Wt/WFlags.h>
#include <Wt/WGlobal.h>

#include <array>
#include <functional>
#include <string>

namespace Wt {

enum class Cursor { Auto = 0, Arrow = 1, Cross = 2, PointingHand = 3, Wait = 4, IBeam = 5, Help = 6 };

/// Colors, borders, cursor and font weight of a widget's element. Owned by its widget
/// (`WWidget::decorationStyle()`); changing it repaints the widget.
class WCssDecorationStyle {
public:
  WCssDecorationStyle() = default;

  void setBackgroundColor(const WColor& color);
  const WColor& backgroundColor() const { return background_; }
  void setForegroundColor(const WColor& color);
  const WColor& foregroundColor() const { return foreground_; }
  void setCursor(Cursor cursor);
  Cursor cursor() const { return cursor_; }
  void setBold(bool bold);
  /// Sets the border of the given sides (left, right, top, bottom); other sides keep theirs.
  void setBorder(const WBorder& border, WFlags<Side> sides = AllSides);
  /// The border of one side (left, right, top or bottom).
  const WBorder& border(Side side = Side::Top) const;

  /// The CSS declarations ("" when nothing is set).
  std::string cssText() const;

  /// Toolkit-internal: called on every change.
  void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

private:
  WColor background_;
  WColor foreground_;
  Cursor cursor_ = Cursor::Auto;
  bool bold_ = false;
  std::array<WBorder, 4> borders_; // top, right, bottom, left, as CSS orders them
  std::function<void()> changed_;
};

} // namespace Wt

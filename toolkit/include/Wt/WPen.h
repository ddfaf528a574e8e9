#pragma once

#include <Wt/WColor.h>
#include <Wt/WLength.h>

namespace Wt {

enum class PenStyle { None, SolidLine, DashLine, DotLine, DashDotLine, DashDotDotLine };

/// How lines are drawn: a color, a width (1 pixel unless set) and a style (solid unless set).
/// A plain value.
class WPen {
public:
  WPen() = default;
  explicit WPen(const WColor& color) : color_(color) {}

  void setColor(const WColor& color) { color_ = color; }
  const WColor& color() const { return color_; }

  void setWidth(const WLength& width) { width_ = width; }
  const WLength& width() const { return width_; }

  void setStyle(PenStyle style) { style_ = style; }
  PenStyle style() const { return style_; }

  bool operator==(const WPen& other) const = default;

private:
  WColor color_{0, 0, 0};
  WLength width_{1};
  PenStyle style_ = PenStyle::SolidLine;
};

} // namespace Wt

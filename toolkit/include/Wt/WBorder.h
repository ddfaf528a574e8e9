#pragma once

#include <Wt/WColor.h>
#include <Wt/WLength.h>

#include <string>

namespace Wt {

enum class BorderStyle { None, Hidden, Dotted, Dashed, Solid, Double, Groove, Ridge, Inset, Outset };
enum class BorderWidth { Thin, Medium, Thick, Explicit };

/// One CSS border: style, width and color. A plain value; the default is no border.
class WBorder {
public:
  WBorder() = default;
  WBorder(BorderStyle style, BorderWidth width = BorderWidth::Medium, const WColor& color = WColor());
  WBorder(BorderStyle style, const WLength& width, const WColor& color = WColor());

  BorderStyle style() const { return style_; }
  BorderWidth width() const { return width_; }
  const WLength& explicitWidth() const { return explicitWidth_; }
  const WColor& color() const { return color_; }

  /// The value of a CSS `border` declaration, e.g. "medium solid rgb(0,0,0)"; "none" for none.
  std::string cssText() const;

  bool operator==(const WBorder& other) const = default;

private:
  BorderStyle style_ = BorderStyle::None;
  BorderWidth width_ = BorderWidth::Medium;
  WLength explicitWidth_;
  WColor color_;
};

} // namespace Wt

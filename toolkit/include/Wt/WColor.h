#pragma once

#include <string>

namespace Wt {

/// A color in RGB with alpha (0..255 each), or the default color (whatever the browser or
/// theme uses). A plain value.
class WColor {
public:
  /// The default color.
  WColor() = default;
  WColor(int red, int green, int blue, int alpha = 255);
  /// A CSS color name or "#rrggbb"/"#rgb". Throws `std::invalid_argument` for anything else.
  explicit WColor(const std::string& css);

  bool isDefault() const { return default_; }
  int red() const { return red_; }
  int green() const { return green_; }
  int blue() const { return blue_; }
  int alpha() const { return alpha_; }

  void setRgb(int red, int green, int blue, int alpha = 255);

  /// "rgb(r,g,b)" or "rgba(r,g,b,a)"; "" for the default color.
  std::string cssText() const;

  bool operator==(const WColor& other) const = default;

private:
  bool default_ = true;
  int red_ = 0, green_ = 0, blue_ = 0, alpha_ = 255;
};

} // namespace Wt

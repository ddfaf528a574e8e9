#pragma once

#include <Wt/WGlobal.h>

#include <string>

namespace Wt {

/// A CSS length (a value and a unit) or "auto". A plain value.
class WLength {
public:
  /// The automatic length ("auto": the browser decides).
  static const WLength Auto;

  /// Auto.
  WLength();

  WLength(double value, LengthUnit unit = LengthUnit::Pixel);
  WLength(int value, LengthUnit unit = LengthUnit::Pixel) : WLength(double(value), unit) {}

  /// Parses a CSS length such as "80px", "1.5em", "50%" or "auto"; a bare number is pixels.
  /// Throws `std::invalid_argument` naming the text when it is no length.
  explicit WLength(const std::string& css);
  explicit WLength(const char* css) : WLength(std::string(css)) {}

  bool isAuto() const { return auto_; }
  double value() const { return value_; }
  LengthUnit unit() const { return unit_; }

  /// The CSS text, e.g. "80px" or "auto".
  std::string cssText() const;

  /// The length in pixels (em and ex taken as 16 and 8 pixels; percentages relative to
  /// `parentSize`).
  double toPixels(double parentSize = 0) const;

  bool operator==(const WLength& other) const = default;

private:
  bool auto_;
  LengthUnit unit_;
  double value_;
};

} // namespace Wt

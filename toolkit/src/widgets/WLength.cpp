/*
 * Parses, stores and prints CSS lengths, and converts them to pixels. A length is either auto or a
 * number with a unit, and kUnits serves both directions, from suffix to unit and back. Text that
 * is not a length makes the constructor throw.
 */
#include <Wt/WLength.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace Wt {

namespace {

struct UnitName {
  LengthUnit unit;
  const char* css;
};

// Longer suffixes first, so that "vmin" is not read as "in".
constexpr UnitName kUnits[] = {
    {LengthUnit::ViewportMin, "vmin"}, {LengthUnit::ViewportMax, "vmax"},
    {LengthUnit::ViewportWidth, "vw"}, {LengthUnit::ViewportHeight, "vh"},
    {LengthUnit::FontEm, "em"},        {LengthUnit::FontEx, "ex"},
    {LengthUnit::Pixel, "px"},         {LengthUnit::Inch, "in"},
    {LengthUnit::Centimeter, "cm"},    {LengthUnit::Millimeter, "mm"},
    {LengthUnit::Point, "pt"},         {LengthUnit::Pica, "pc"},
    {LengthUnit::Percentage, "%"},
};

const char* cssUnit(LengthUnit unit)
{
  for (const auto& u : kUnits)
    if (u.unit == unit)
      return u.css;
  return "px";
}

} // namespace

const WLength WLength::Auto;

WLength::WLength() : auto_(true), unit_(LengthUnit::Pixel), value_(0) {}

WLength::WLength(double value, LengthUnit unit) : auto_(false), unit_(unit), value_(value) {}

// Starts out as auto, which is what "auto" and the empty string keep.
WLength::WLength(const std::string& css) : WLength()
{
  if (css == "auto" || css.empty())
    return;
  char* end = nullptr;
  // strtod stops at the first character that is not part of the number: "2em" gives 2 and leaves
  // "em". If nothing was read, as with "px", end still points at the start.
  const double number = std::strtod(css.c_str(), &end);
  if (end == css.c_str())
    throw std::invalid_argument("not a CSS length: \"" + css + "\"");
  const std::string suffix(end);
  auto_ = false;
  value_ = number;
  // A bare number counts as pixels, so "12" equals "12px".
  unit_ = LengthUnit::Pixel;
  if (suffix.empty())
    return;
  for (const auto& u : kUnits) {
    // The whole rest must match: "10 px" throws because its suffix begins with a blank.
    if (suffix == u.css) {
      unit_ = u.unit;
      return;
    }
  }
  throw std::invalid_argument("not a CSS length: \"" + css + "\"");
}

std::string WLength::cssText() const
{
  if (auto_)
    return "auto";
  char buffer[64];
  // Six significant digits: 33.33333333 percent becomes "33.3333%".
  std::snprintf(buffer, sizeof buffer, "%.6g", value_);
  return std::string(buffer) + cssUnit(unit_);
}

double WLength::toPixels(double parentSize) const
{
  // Uses 96 pixels to the inch and 16 to the em, so 72pt gives 96 and 2em gives 32. Only
  // percentages need parentSize: 50% of 300 is 150. An auto length built here has the unit Pixel
  // and the value 0, so it yields 0.
  switch (unit_) {
  case LengthUnit::FontEm: return value_ * 16;
  case LengthUnit::FontEx: return value_ * 8;
  case LengthUnit::Pixel: return value_;
  case LengthUnit::Inch: return value_ * 96;
  case LengthUnit::Centimeter: return value_ * 96 / 2.54;
  case LengthUnit::Millimeter: return value_ * 96 / 25.4;
  case LengthUnit::Point: return value_ * 96 / 72;
  case LengthUnit::Pica: return value_ * 16;
  case LengthUnit::Percentage: return value_ * parentSize / 100;
  default: return auto_ ? 0 : value_;
  }
}

} // namespace Wt

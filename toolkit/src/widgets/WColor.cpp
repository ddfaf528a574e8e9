/*
 * Parses CSS color names and hex notation into red, green, blue and alpha channels clamped to 0 to
 * 255, and writes them back as rgb() or rgba(). A color that was never given channels stays the
 * default one and writes an empty string.
 */
#include <Wt/WColor.h>

#include "core/PercentDecoding.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace Wt {

namespace {

int clampChannel(int value) { return std::clamp(value, 0, 255); }

int hexDigit(char c, const std::string& css)
{
  const int value = detail::hexDigitValue(c);
  if (value < 0)
    throw std::invalid_argument("not a CSS color: \"" + css + "\"");
  return value;
}

} // namespace

WColor::WColor(int red, int green, int blue, int alpha) { setRgb(red, green, blue, alpha); }

WColor::WColor(const std::string& css)
{
  // Names are matched exactly, so "Red" throws. The table is built once through the int
  // constructor, which does not come back here.
  static const std::map<std::string, WColor> named{
      {"black", {0, 0, 0}},       {"white", {255, 255, 255}}, {"red", {255, 0, 0}},
      {"green", {0, 128, 0}},     {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}},
      {"gray", {128, 128, 128}},  {"grey", {128, 128, 128}},  {"orange", {255, 165, 0}},
      {"cyan", {0, 255, 255}},    {"magenta", {255, 0, 255}}, {"transparent", {0, 0, 0, 0}}};
  if (auto i = named.find(css); i != named.end()) {
    *this = i->second;
    return;
  }
  if (css.size() == 7 && css[0] == '#') {
    // Two digits make a channel: 80 gives 8 * 16 + 0 = 128.
    auto channel = [&](int at) { return hexDigit(css[at], css) * 16 + hexDigit(css[at + 1], css); };
    setRgb(channel(1), channel(3), channel(5));
    return;
  }
  if (css.size() == 4 && css[0] == '#') {
    // One digit stands for itself doubled, 16 * d + d = 17 * d: f gives 255 and 8 gives 136.
    auto channel = [&](int at) { return hexDigit(css[at], css) * 17; };
    setRgb(channel(1), channel(2), channel(3));
    return;
  }
  throw std::invalid_argument("not a CSS color: \"" + css + "\"");
}

void WColor::setRgb(int red, int green, int blue, int alpha)
{
  default_ = false;
  red_ = clampChannel(red);
  green_ = clampChannel(green);
  blue_ = clampChannel(blue);
  alpha_ = clampChannel(alpha);
}

std::string WColor::cssText() const
{
  if (default_)
    return "";
  const std::string rgb =
      std::to_string(red_) + "," + std::to_string(green_) + "," + std::to_string(blue_);
  if (alpha_ == 255)
    return "rgb(" + rgb + ")";
  // Rounded down to hundredths, and at most 99 since 255 has returned above. The extra zero pads a
  // single digit: alpha 12 gives 4 and so 0.04.
  const int hundredths = alpha_ * 100 / 255;
  return "rgba(" + rgb + "," + std::to_string(hundredths / 100) + "." +
         (hundredths % 100 < 10 ? "0" : "") + std::to_string(hundredths % 100) + ")";
}

} // namespace Wt

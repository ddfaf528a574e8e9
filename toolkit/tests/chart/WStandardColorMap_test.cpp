/*
 * Checks how a colour map turns values into colours, blended or in steps, and which constructions
 * it refuses.
 */
#include <Wt/Chart/WStandardColorMap.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Wt::WColor;
using Wt::Chart::WColorMapPair;
using Wt::Chart::WStandardColorMap;

const WColor magenta(255, 0, 255), cyan(0, 255, 255), yellow(255, 255, 0);

TEST(WStandardColorMap, ColoursValuesThroughItsPoints)
{
  // The range starts slightly below the first point, so -53.682 lies inside the range but before
  // any point and takes the first colour.
  const WStandardColorMap continuous(-53.682, 160.0,
                                     {{-53.0, magenta}, {53.0, cyan}, {160.0, yellow}}, true);
  const WStandardColorMap stepped(-53.682, 160.0, {{-53.0, magenta}, {53.0, cyan}, {160.0, yellow}},
                                  false);
  // The value 106.5 is half way from 53 to 160; red rises and blue falls to 127.5, which rounds to
  // 128. The stepped map keeps the colour of the last point at or below the value, so 106.5 is
  // still cyan.
  const struct {
    double value;
    WColor continuousColor;
    WColor steppedColor;
  } cases[] = {
      {-1000, magenta, magenta}, // clamped to the range, then below the first point
      {-53.682, magenta, magenta},
      {-53.0, magenta, magenta},
      {0.0, WColor(128, 128, 255), magenta}, // half way from magenta to cyan
      {53.0, cyan, cyan},
      {106.5, WColor(128, 255, 128), cyan},
      {160.0, yellow, yellow},
      {1000, yellow, yellow},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(continuous.toColor(c.value), c.continuousColor) << c.value;
    EXPECT_EQ(stepped.toColor(c.value), c.steppedColor) << c.value;
  }
  EXPECT_EQ(continuous.minimum(), -53.682);
  EXPECT_EQ(continuous.maximum(), 160.0);
  EXPECT_TRUE(continuous.isContinuous());
  EXPECT_EQ(continuous.colorMapPairs().size(), 3u);
  EXPECT_EQ(continuous.colorMapPairs()[1], WColorMapPair(53.0, cyan));
}

TEST(WStandardColorMap, RefusesMapsThatCannotColourAnything)
{
  // Refused are a maximum below the minimum, an empty list of points and points that are not in
  // ascending order.
  EXPECT_THROW(WStandardColorMap(1, 0, {{0.5, cyan}}), std::invalid_argument);
  EXPECT_THROW(WStandardColorMap(0, 1, {}), std::invalid_argument);
  EXPECT_THROW(WStandardColorMap(0, 1, {{0.8, cyan}, {0.2, yellow}}), std::invalid_argument);
}

} // namespace

/*
 * Checks the logo's height table through the item model's interface, reading cells with
 * `height()`. One test samples cells by role, another compares whole rows with literal numbers,
 * and the last walks all 441 cells for properties of the shape as a whole. Heights are compared
 * exactly, with no rounding tolerance.
 */
#include "site/demos/MatlabLogoData.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Wt::ItemDataRole;
using Wt::cpp17::any_cast;

constexpr int kSize = 21;

double height(const MatlabLogoData& model, int row, int column)
{
  // The cast throws unless the cell holds exactly a double, so an int or an empty cell fails the
  // test too.
  return any_cast<double>(model.data(model.index(row, column)));
}

TEST(MatlabLogoData, HoldsTheHeightsForTheDisplayRoleOnly)
{
  const MatlabLogoData model;
  ASSERT_EQ(model.rowCount(), kSize);
  ASSERT_EQ(model.columnCount(), kSize);
  const struct {
    int row, column;
    double value;
  } cells[] = {{13, 13, 160.0}, {5, 7, 0.0}, {20, 20, -53.682}, {0, 20, -26.841}, {10, 11, 67.886}};
  for (const auto& c : cells) {
    EXPECT_EQ(height(model, c.row, c.column), c.value) << c.row << "," << c.column;
    for (int role :
         {ItemDataRole::Decoration, ItemDataRole::Edit, ItemDataRole::ToolTip, ItemDataRole::User})
      EXPECT_FALSE(model.data(model.index(c.row, c.column), role).has_value()) << "role " << role;
  }
}

TEST(MatlabLogoData, HasTheLogosTellingRows)
{
  // Row 10 is the last with zeros: columns 0 to 10 are flat and column 11 jumps to 67.886.
  const std::vector<std::pair<int, std::array<double, kSize>>> rows = {
      {0, {0,      0,     0,     0,      0,     0,      0,      0,       0,       0,      0,
           7.3226, 13.55, 17.72, 19.114, 17.35, 12.421, 4.6991, -5.0999, -15.995, -26.841}},
      {10, {0,      0,      0,      0,      0,      0,      0,     0,      0,      0,     0,
            67.886, 103.03, 124.95, 135.12, 134.18, 123.04, 103.1, 76.288, 44.947, 11.673}},
      {13, {17.72,  23.188, 29.799, 37.568, 46.483, 56.519, 67.673, 80.0,   93.643, 108.74, 124.95,
            140.71, 153.29, 160.0,  159.09, 149.89, 132.65, 108.44, 78.895, 46.137, 12.524}},
      {20, {-26.841, -28.035,  -27.707, -25.781, -22.308, -17.479, -11.624,
            -5.1953, 1.2495,   7.0865,  11.673,  14.409,  14.8,    12.524,
            7.4906,  -0.12892, -9.8868, -21.081, -32.807, -44.03,  -53.682}},
  };
  const MatlabLogoData model;
  for (const auto& [row, values] : rows)
    for (int column = 0; column < kSize; ++column)
      EXPECT_EQ(height(model, row, column), values[column]) << row << "," << column;
}

TEST(MatlabLogoData, IsSymmetricLShapedWithOneHighestAndOneLowestPoint)
{
  const MatlabLogoData model;
  int highest = 0, lowest = 0;
  for (int i = 0; i < kSize; ++i) {
    for (int j = 0; j < kSize; ++j) {
      const double v = height(model, i, j);
      // Row 0 ends in -26.841, and so row 20 has to begin with it.
      EXPECT_EQ(v, height(model, j, i)) << i << "," << j;
      EXPECT_EQ(v == 0.0, i <= 10 && j <= 10) << "zero exactly on the block, at " << i << "," << j;
      EXPECT_LE(v, 160.0);
      EXPECT_GE(v, -53.682);
      // The comparison adds 0 or 1. Given the symmetry, a single peak must lie on the diagonal,
      // here at 13,13, since one off it would count twice.
      highest += v == 160.0;
      lowest += v == -53.682;
    }
  }
  EXPECT_EQ(highest, 1);
  EXPECT_EQ(lowest, 1);
}

} // namespace

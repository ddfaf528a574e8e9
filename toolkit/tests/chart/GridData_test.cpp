/*
 * Tests two ways of reading a table model as a grid of heights for 3D charts. One computes evenly
 * spaced positions from a start and a step, the other takes them from the table's first row and
 * column. In both, rows run along X and columns along Y. The last test covers input from which no
 * grid or no range can be made.
 */
#include <Wt/Chart/WEquidistantGridData.h>

#include <Wt/Chart/WGridData.h>
#include <Wt/WStandardItemModel.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Wt::Chart::Axis;

// z = 10 * row + column, except a text cell that is no number.
std::shared_ptr<Wt::WStandardItemModel> tableModel(int rows, int columns)
{
  auto model = std::make_shared<Wt::WStandardItemModel>(rows, columns);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      model->setData(model->index(r, c), 10.0 * r + c);
  return model;
}

TEST(WEquidistantGridData, PlacesTheModelsCellsOnAnEvenGrid)
{
  auto model = tableModel(3, 4);
  model->setData(model->index(2, 3), std::string("n/a"));
  // Start and step for X, then for Y: row 2 lies at -1 + 2 * 0.5 = 0, column 3 at 10 + 3 * 2 = 16.
  // The text cell would have held 23, so the maximum drops to 22.
  Wt::Chart::WEquidistantGridData data(model, -1.0, 0.5, 10.0, 2.0);
  EXPECT_EQ(data.nbXPoints(), 3);
  EXPECT_EQ(data.nbYPoints(), 4);
  EXPECT_EQ(data.xValue(2), 0.0);
  EXPECT_EQ(data.yValue(3), 16.0);
  EXPECT_EQ(data.zValue(1, 2), 12.0);
  EXPECT_FALSE(data.zValue(2, 3).has_value());
  EXPECT_EQ(data.minimum(Axis::X3D), -1.0);
  EXPECT_EQ(data.maximum(Axis::X3D), 0.0);
  EXPECT_EQ(data.minimum(Axis::Y3D), 10.0);
  EXPECT_EQ(data.maximum(Axis::Y3D), 16.0);
  EXPECT_EQ(data.minimum(Axis::Z3D), 0.0);
  EXPECT_EQ(data.maximum(Axis::Z3D), 22.0) << "the text cell is left out";
}

TEST(WGridData, ReadsItsPositionsFromTheFirstRowAndColumn)
{
  auto model = tableModel(3, 3);
  // The header row and column leave 2 by 2 points: point (1, 0) is cell (2, 1), which holds 21.
  // The smallest height is 11, as the headers do not count.
  Wt::Chart::WGridData data(model);
  EXPECT_EQ(data.nbXPoints(), 2);
  EXPECT_EQ(data.nbYPoints(), 2);
  EXPECT_EQ(data.xValue(0), 10.0); // cell (1, 0)
  EXPECT_EQ(data.yValue(1), 2.0);  // cell (0, 2)
  EXPECT_EQ(data.zValue(1, 0), 21.0);
  EXPECT_EQ(data.maximum(Axis::Z3D), 22.0);
  EXPECT_EQ(data.minimum(Axis::Z3D), 11.0);
}

TEST(GridData, RefusesWhatHasNoGrid)
{
  EXPECT_THROW(Wt::Chart::WEquidistantGridData(nullptr, 0, 1, 0, 1), std::invalid_argument);
  EXPECT_THROW(Wt::Chart::WEquidistantGridData(tableModel(2, 2), 0, 0, 0, 1),
               std::invalid_argument);
  // The table has a size but no values, so construction succeeds and asking for the Z range
  // throws.
  Wt::Chart::WEquidistantGridData empty(std::make_shared<Wt::WStandardItemModel>(2, 2), 0, 1, 0, 1);
  EXPECT_THROW(empty.minimum(Axis::Z3D), std::invalid_argument);
}

} // namespace

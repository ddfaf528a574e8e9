/*
 * Checks a table model's size, indexes and per-role values, and the conversion of loosely typed
 * values to numbers. The model cases build small tables directly, with no application around them,
 * write cells through an index and read them back through an index or a row and column pair. The
 * last case needs no model: it feeds single values to asNumber.
 */
#include <Wt/WStandardItemModel.h>

#include <Wt/WString.h>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

using Wt::ItemDataRole;
using Wt::WStandardItemModel;

TEST(WStandardItemModel, HasItsSizeAndNoValuesUntilSet)
{
  WStandardItemModel model(3, 4);
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.columnCount(), 4);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_FALSE(model.data(model.index(r, c)).has_value()) << r << "," << c;
}

TEST(WStandardItemModel, IndexesOutsideTheTableAreInvalid)
{
  WStandardItemModel model(2, 2);
  // With two rows and two columns, 1 is the last good position, so 2 and -1 are the nearest bad
  // ones. Each bad case breaks only one coordinate, which shows that row and column are both
  // checked.
  const struct {
    int row, column;
    bool valid;
  } cases[] = {{0, 0, true},  {1, 1, true},   {2, 0, false},
               {0, 2, false}, {-1, 0, false}, {0, -1, false}};
  for (const auto& c : cases) {
    const auto index = model.index(c.row, c.column);
    EXPECT_EQ(index.isValid(), c.valid) << c.row << "," << c.column;
    if (c.valid) {
      EXPECT_EQ(index.row(), c.row);
      EXPECT_EQ(index.column(), c.column);
      EXPECT_EQ(index.model(), &model);
    }
  }
  EXPECT_FALSE(Wt::WModelIndex().isValid());
  // Writing through an invalid index is reported by the return value and does not throw.
  EXPECT_FALSE(model.setData(model.index(5, 5), 1.0));
}

TEST(WStandardItemModel, StoresValuesPerRoleAndEditAsDisplay)
{
  WStandardItemModel model(2, 2);
  ASSERT_TRUE(model.setData(model.index(1, 0), 2.5));
  ASSERT_TRUE(model.setData(model.index(1, 0), std::string("tip"), ItemDataRole::ToolTip));
  // The tool tip written second leaves 2.5 in place, because it went to another role of the same
  // cell.
  EXPECT_EQ(Wt::cpp17::any_cast<double>(model.data(1, 0)), 2.5);
  EXPECT_EQ(Wt::cpp17::any_cast<std::string>(model.data(1, 0, ItemDataRole::ToolTip)), "tip");
  EXPECT_FALSE(model.data(1, 0, ItemDataRole::User).has_value());
  EXPECT_FALSE(model.data(0, 1).has_value());

  WStandardItemModel other(2, 2);
  EXPECT_FALSE(other.data(model.index(1, 0)).has_value()) << "an index of another model";
}

TEST(WStandardItemModel, RefusesNegativeSizes)
{
  EXPECT_THROW(WStandardItemModel(-1, 2), std::invalid_argument);
}

TEST(AsNumber, ReadsNumbersAndNumericTexts)
{
  using Wt::cpp17::any;
  // A text counts only as a whole: "12abc" gives NaN, not 12. An empty text and an empty any give
  // NaN too, so neither can be mistaken for 0.
  const struct {
    any value;
    double expected; // NaN: not a number
  } cases[] = {
      {any(1.5), 1.5},
      {any(2.5f), 2.5},
      {any(-3), -3},
      {any(7LL), 7},
      {any(std::string("4.25")), 4.25},
      {any(Wt::WString("-1e2")), -100},
      {any(std::string("12abc")), NAN},
      {any(std::string("")), NAN},
      {any(), NAN},
      {any(std::string("x")), NAN},
  };
  for (const auto& c : cases) {
    const double n = Wt::asNumber(c.value);
    // NaN compares unequal even to itself, so EXPECT_EQ could never pass for these rows.
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(n)) << c.value.type().name();
    else
      EXPECT_EQ(n, c.expected) << c.value.type().name();
  }
}

} // namespace

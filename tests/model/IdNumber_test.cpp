/*
 * Pins how parseIdNumber reads text: leading space and a sign are accepted, a number followed by
 * anything else gives -1, and text without a number or beyond the range of long long throws.
 */
#include "blog/model/IdNumber.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(IdNumberTest, ParsesDecimalIds)
{
  struct Case {
    std::string text;
    long long id;
  };
  const Case cases[] = {
      {"42", 42},
      {"42a", -1},
      {" 7", 7},
      {"-3", -3},
      {"+5", 5},
      {"7 ", -1},
      {"9223372036854775807", 9223372036854775807LL},
      {"0x10", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.id, parseIdNumber(c.text)) << '"' << c.text << '"';
}

TEST(IdNumberTest, TextWithoutANumberOrOutOfRangeThrows)
{
  EXPECT_THROW(parseIdNumber(""), std::invalid_argument);
  EXPECT_THROW(parseIdNumber("abc"), std::invalid_argument);
  // One more than the largest value accepted above.
  EXPECT_THROW(parseIdNumber("9223372036854775808"), std::out_of_range);
}

} // namespace

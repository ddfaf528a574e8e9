/*
 * Supplies the defaults of an item model and turns loosely typed cell values into doubles. By
 * default a model is a flat, read-only table: cells have no children and writes are refused.
 * `asNumber` tries the arithmetic types first, then parses text, and answers NaN for whatever it
 * cannot read.
 */
#include <Wt/WAbstractItemModel.h>

#include <Wt/WString.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace Wt {

namespace {

double parseNumber(const std::string& text)
{
  const char* begin = text.c_str();
  char* end = nullptr;
  // `strtod` sets `errno` on a range error but never clears it, so an old ERANGE would reject a
  // good number.
  errno = 0;
  const double value = std::strtod(begin, &end);
  // The whole text must be a number: "12" gives 12, while "12px" stops at the p and gives NaN, as
  // does empty text.
  if (end == begin || *end != '\0' || errno == ERANGE)
    return std::numeric_limits<double>::quiet_NaN();
  return value;
}

template <class... T> bool castNumber(const cpp17::any& value, double& result)
{
  // An `any` matches only its exact type, hence the long list at the call; the fold stops at the
  // first match.
  return ((value.type() == typeid(T)
               ? (result = static_cast<double>(cpp17::any_cast<T>(value)), true)
               : false) ||
          ...);
}

} // namespace

WAbstractItemModel::~WAbstractItemModel() = default;

cpp17::any WAbstractItemModel::data(int row, int column, ItemDataRole role) const
{
  return data(index(row, column), role);
}

bool WAbstractItemModel::setData(const WModelIndex&, const cpp17::any&, ItemDataRole)
{
  return false;
}

WModelIndex WAbstractItemModel::index(int row, int column, const WModelIndex& parent) const
{
  if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
    return WModelIndex();
  return createIndex(row, column);
}

double asNumber(const cpp17::any& value)
{
  double result = std::numeric_limits<double>::quiet_NaN();
  if (castNumber<double, float, long double, int, long, long long, unsigned, unsigned long,
                 unsigned long long, short, unsigned short, bool>(value, result))
    return result;
  if (value.type() == typeid(std::string))
    return parseNumber(cpp17::any_cast<const std::string&>(value));
  if (value.type() == typeid(WString))
    return parseNumber(cpp17::any_cast<const WString&>(value).toUTF8());
  if (value.type() == typeid(const char*))
    return parseNumber(cpp17::any_cast<const char*>(value));
  return result;
}

} // namespace Wt

#include "app/EventJson.h"

#include <boost/json/parse.hpp>

#include <optional>
#include <string>

namespace Wt::detail {

namespace {

// The value of the four hex digits of a "\uXXXX" escape that starts at `at`.
std::optional<unsigned> escapedUnit(std::string_view text, std::size_t at)
{
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
    return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0)
      return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

bool isHigh(unsigned unit)
{
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLow(unsigned unit)
{
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// `text` with every escape of a surrogate that is not half of a pair replaced by "\ufffd";
// nothing when there is none (the common case costs one scan and no copy).
std::optional<std::string> withoutLoneSurrogates(std::string_view text)
{
  std::optional<std::string> result;
  std::size_t copied = 0;
  bool inString = false;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '"') {
      inString = !inString;
      continue;
    }
    if (!inString || c != '\\')
      continue;
    const std::optional<unsigned> unit = escapedUnit(text, pos);
    if (!unit) {
      ++pos; // the escaped character, whatever it is
      continue;
    }
    const std::optional<unsigned> following = escapedUnit(text, pos + 6);
    if (isHigh(*unit) && following && isLow(*following)) {
      pos += 11;
      continue;
    }
    if (!isHigh(*unit) && !isLow(*unit)) {
      pos += 5;
      continue;
    }
    if (!result)
      result.emplace();
    result->append(text, copied, pos - copied).append("\\ufffd");
    copied = pos + 6;
    pos += 5;
  }
  if (result)
    result->append(text, copied, std::string_view::npos);
  return result;
}

} // namespace

boost::json::value parseEventJson(std::string_view text, boost::system::error_code& error)
{
  boost::json::parse_options options;
  options.max_depth = kMaxEventDepth;
  if (const std::optional<std::string> repaired = withoutLoneSurrogates(text))
    return boost::json::parse(*repaired, error, {}, options);
  return boost::json::parse(text, error, {}, options);
}

} // namespace Wt::detail

#pragma once

#include <string_view>

namespace Wt::detail {

/// `text` without the spaces and tabs that HTTP allows around a header value and around the
/// items of a list in one.
inline std::string_view trimmedHeaderWhitespace(std::string_view text)
{
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

} // namespace Wt::detail

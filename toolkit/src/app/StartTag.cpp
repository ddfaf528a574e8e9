/*
 * Reads a tag's name and quoted attributes in one pass from left to right, stopping at the first
 * incomplete attribute and keeping those before it.
 */
#include "app/StartTag.h"

#include <cctype>

namespace Wt::detail {

StartTag StartTag::parse(const std::string& tag)
{
  StartTag result;
  std::size_t at = 1;
  while (at < tag.size() && !std::isspace(static_cast<unsigned char>(tag[at])) && tag[at] != '>' && tag[at] != '/')
    result.name += tag[at++];
  while (at < tag.size()) {
    while (at < tag.size() && std::isspace(static_cast<unsigned char>(tag[at])))
      ++at;
    const std::size_t equals = tag.find("=\"", at);
    if (equals == std::string::npos)
      break;
    const std::size_t close = tag.find('"', equals + 2);
    if (close == std::string::npos)
      break;
    // In `<a id="x">`, `at` is 3, `equals` 5 and `close` 8, which stores "x" under "id".
    result.attributes[tag.substr(at, equals - at)] = tag.substr(equals + 2, close - equals - 2);
    at = close + 1;
  }
  return result;
}

} // namespace Wt::detail

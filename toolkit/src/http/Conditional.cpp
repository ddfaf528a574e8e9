/*
 * Decides whether a conditional request can be answered as not modified. A non-empty If-None-Match
 * list settles the matter alone in notModified; the date is consulted only without one.
 */
#include <Wt/Http/Conditional.h>

#include "http/HeaderWhitespace.h"
#include "http/HttpDate.h"

namespace Wt::Http {

bool matchesEntityTag(std::string_view ifNoneMatch, std::string_view etag)
{
  ifNoneMatch = detail::trimmedHeaderWhitespace(ifNoneMatch);
  if (ifNoneMatch == "*")
    return true;
  while (!ifNoneMatch.empty()) {
    const auto comma = ifNoneMatch.find(',');
    auto tag = detail::trimmedHeaderWhitespace(ifNoneMatch.substr(0, comma));
    ifNoneMatch =
        comma == std::string_view::npos ? std::string_view() : ifNoneMatch.substr(comma + 1);
    // The weak mark is dropped from the listed tag, so W/"a1" matches an etag of "a1".
    if (tag.starts_with("W/"))
      tag.remove_prefix(2);
    if (!tag.empty() && tag == etag)
      return true;
  }
  return false;
}

bool unmodifiedSince(std::string_view ifModifiedSince, std::time_t modified)
{
  // A date that does not parse yields false, so it never makes an answer count as unmodified.
  // Equal times count as unmodified.
  const auto since = detail::parseHttpDate(detail::trimmedHeaderWhitespace(ifModifiedSince));
  return since && modified <= *since;
}

bool notModified(std::string_view ifNoneMatch, std::string_view ifModifiedSince,
                 std::string_view etag, std::time_t modified)
{
  if (!ifNoneMatch.empty())
    return matchesEntityTag(ifNoneMatch, etag);
  return !ifModifiedSince.empty() && unmodifiedSince(ifModifiedSince, modified);
}

std::string httpDate(std::time_t time)
{
  return detail::formatHttpDate(time);
}

} // namespace Wt::Http

#include <Wt/Http/Conditional.h>

#include "http/HttpDate.h"

namespace Wt::Http {

namespace {

std::string_view trimmed(std::string_view text)
{
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

} // namespace

bool matchesEntityTag(std::string_view ifNoneMatch, std::string_view etag)
{
  ifNoneMatch = trimmed(ifNoneMatch);
  if (ifNoneMatch == "*")
    return true;
  while (!ifNoneMatch.empty()) {
    const auto comma = ifNoneMatch.find(',');
    auto tag = trimmed(ifNoneMatch.substr(0, comma));
    ifNoneMatch =
        comma == std::string_view::npos ? std::string_view() : ifNoneMatch.substr(comma + 1);
    if (tag.starts_with("W/"))
      tag.remove_prefix(2);
    if (!tag.empty() && tag == etag)
      return true;
  }
  return false;
}

bool unmodifiedSince(std::string_view ifModifiedSince, std::time_t modified)
{
  const auto since = detail::parseHttpDate(trimmed(ifModifiedSince));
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

/*
 * Keeps response headers as an ordered list whose names compare without regard to case.
 */
#include <Wt/Http/Response.h>

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>

namespace Wt::Http {

// Leaves earlier headers of that name, so one may repeat.
void Response::addHeader(const std::string& name, const std::string& value)
{
  headers_.push_back({name, value});
}

void Response::setHeader(const std::string& name, const std::string& value)
{
  // Setting "etag" after "ETag" leaves only the new one.
  std::erase_if(headers_,
                [&](const Header& header) { return boost::algorithm::iequals(header.name, name); });
  headers_.push_back({name, value});
}

std::string Response::headerValue(const std::string& name) const
{
  for (const auto& header : headers_)
    if (boost::algorithm::iequals(header.name, name))
      return header.value;
  return {};
}

} // namespace Wt::Http

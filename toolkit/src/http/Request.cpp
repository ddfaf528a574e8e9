/*
 * Holds a request's headers, cookies and parameters and answers lookups on them. addHeader also
 * fills the cookie map from Cookie headers, while setQueryString and setBody rebuild the merged
 * parameter map. The headers must be added before setBody, which asks contentType() whether the
 * body is a form.
 */
#include <Wt/Http/Request.h>

#include "http/UrlCoding.h"

#include <boost/algorithm/string/predicate.hpp>

namespace Wt::Http {

namespace {

std::string trimmed(std::string_view text)
{
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// Adds the cookies of one header to the map: `a=1; b="x y"; flag` gives a = 1 and b = x y without
// its quotes, and skips flag, which has no '='.
void parseCookies(std::string_view header, std::map<std::string, std::string>& cookies)
{
  while (!header.empty()) {
    const auto end = header.find(';');
    const std::string_view pair = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos)
      continue;
    std::string name = trimmed(pair.substr(0, equals));
    std::string value = trimmed(pair.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // The first occurrence wins: browsers send the most specific path first.
    if (!name.empty())
      cookies.emplace(std::move(name), std::move(value));
  }
}

bool isFormEncoded(const std::string& contentType)
{
  return boost::algorithm::istarts_with(contentType, "application/x-www-form-urlencoded");
}

} // namespace

const std::string* Request::getParameter(const std::string& name) const
{
  const auto it = parameters_.find(name);
  // Null means that the parameter is absent or has no values; the pointer goes into the map and is
  // lost when the parameters are merged again.
  return it == parameters_.end() || it->second.empty() ? nullptr : &it->second.front();
}

const ParameterValues& Request::getParameterValues(const std::string& name) const
{
  static const ParameterValues none;
  const auto it = parameters_.find(name);
  return it == parameters_.end() ? none : it->second;
}

std::string Request::headerValue(const std::string& name) const
{
  std::string result;
  bool found = false;
  for (const auto& header : headers_) {
    if (!boost::algorithm::iequals(header.name, name))
      continue;
    // Repeated headers are joined as one list. The flag, not the text, tells whether one came
    // before, so an empty first value still gets its comma.
    if (found)
      result += ", ";
    result += header.value;
    found = true;
  }
  return result;
}

const std::string* Request::getCookieValue(const std::string& name) const
{
  const auto it = cookies_.find(name);
  return it == cookies_.end() ? nullptr : &it->second;
}

bool Request::isWebSocketUpgrade() const
{
  // Connection may be a list such as "keep-alive, Upgrade", so it is searched; Upgrade must match
  // as a whole.
  return boost::algorithm::icontains(headerValue("Connection"), "upgrade") &&
         boost::algorithm::iequals(headerValue("Upgrade"), "websocket");
}

void Request::setQueryString(std::string queryString)
{
  queryString_ = std::move(queryString);
  ParameterMap query;
  detail::parseFormParameters(queryString_, query);
  mergeParameters(query);
}

void Request::addHeader(std::string name, std::string value)
{
  if (boost::algorithm::iequals(name, "Cookie"))
    parseCookies(value, cookies_);
  headers_.push_back({std::move(name), std::move(value)});
}

void Request::setBody(std::string body)
{
  body_ = std::move(body);
  bodyParameters_.clear();
  if (isFormEncoded(contentType()))
    detail::parseFormParameters(body_, bodyParameters_);
  ParameterMap query;
  detail::parseFormParameters(queryString_, query);
  mergeParameters(query);
}

void Request::mergeParameters(const ParameterMap& query)
{
  // Query values come first: with id=1 in the query and id=2 in the body, getParameterValues gives
  // 1, 2 and getParameter gives 1.
  parameters_ = query;
  for (const auto& [name, values] : bodyParameters_) {
    auto& target = parameters_[name];
    target.insert(target.end(), values.begin(), values.end());
  }
}

} // namespace Wt::Http

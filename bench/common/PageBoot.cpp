/*
 * Cuts the JSON between two fixed markers out of a page and parses it, giving nothing when a
 * marker is missing or the text is no JSON object.
 */
#include "PageBoot.h"

#include <boost/json/parse.hpp>

std::optional<boost::json::object> pageBoot(const std::string& html)
{
  // The start-up script reads `var boot=<settings>;boot.nonce=...`.
  const std::string marker = "var boot=";
  const auto at = html.rfind(marker);
  if (at == std::string::npos)
    return std::nullopt;
  const auto end = html.find(";boot.nonce=", at);
  if (end == std::string::npos)
    return std::nullopt;
  boost::system::error_code error;
  auto value = boost::json::parse(html.substr(at + marker.size(), end - at - marker.size()), error);
  if (error || !value.is_object())
    return std::nullopt;
  return std::move(value.as_object());
}

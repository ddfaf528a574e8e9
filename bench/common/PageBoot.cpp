/*
 * Cuts the JSON settings out of a start-up script by the text around them and parses them. A page
 * without usable settings yields nothing, while a widget set's script without them is an error.
 */
#include "PageBoot.h"

#include <boost/json/parse.hpp>

#include <stdexcept>

std::optional<boost::json::object> pageBoot(const std::string& html)
{
  // The start-up script reads `var boot=<settings>;boot.nonce=...`.
  const std::string marker = "var boot=";
  // The last marker counts, so the same words earlier in the page are not taken for the script.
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

boost::json::object widgetSetBoot(const std::string& script)
{
  const std::string marker = "var boot=";
  const auto at = script.find(marker);
  const auto end = script.find(";\nfunction go()");
  // Both searches start at the beginning, so the end may lie before the marker; the unsigned
  // length below would then wrap around.
  if (at == std::string::npos || end == std::string::npos || end < at)
    throw std::runtime_error("no start data in the widget set's script: " + script.substr(0, 400));
  // This overload throws on malformed JSON.
  boost::json::value value =
      boost::json::parse(script.substr(at + marker.size(), end - at - marker.size()));
  if (!value.is_object())
    throw std::runtime_error("the widget set's start data is not an object");
  return std::move(value.as_object());
}

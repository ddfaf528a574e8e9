#pragma once

// The boot settings a page's start-up script hands to the browser runtime (its session id,
// first update, keep-alive interval...), as a visitor's runtime reads them.

#include <boost/json/object.hpp>

#include <optional>
#include <string>

/// The settings of the page `html`, or nothing when it carries no runtime start-up.
std::optional<boost::json::object> pageBoot(const std::string& html);

/// The settings of a widget set's script (such as "/chat.js"), whose start-up reads
/// `var boot=<settings>;` before `function go()`; throws std::runtime_error when it has none.
boost::json::object widgetSetBoot(const std::string& script);

#pragma once

// Reading the JSON objects that identity providers answer with.

#include <boost/json/object.hpp>

#include <string>

namespace Wt::Auth::detail {

/// The object `body` holds. Throws OAuthProcess::Error naming `what` when it is not a JSON
/// object.
boost::json::object parseJsonObject(const std::string& body, const std::string& what);

/// The string member `name`, or empty when it is missing or not a string.
std::string jsonString(const boost::json::object& object, const char* name);

/// The boolean member `name`; false when missing, true for the strings some providers send.
bool jsonBool(const boost::json::object& object, const char* name);

} // namespace Wt::Auth::detail

/*
 * Reads provider answers strictly as a whole but leniently by field: text that is not a JSON
 * object is an error, while a missing or mistyped field yields an empty string or false.
 */
#include "auth/JsonFields.h"

#include "Wt/Auth/OAuthProcess.h"

#include <boost/json/parse.hpp>

namespace Wt::Auth::detail {

boost::json::object parseJsonObject(const std::string& body, const std::string& what)
{
  boost::system::error_code ec;
  // With the error_code overload, malformed text and valid JSON of another kind, such as an array,
  // end in the same Error.
  boost::json::value value = boost::json::parse(body, ec);
  if (ec || !value.is_object())
    throw OAuthProcess::Error("The sign-in provider's " + what + " is not a JSON object");
  return std::move(value.as_object());
}

std::string jsonString(const boost::json::object& object, const char* name)
{
  const auto* field = object.if_contains(name);
  return field && field->is_string() ? std::string(field->as_string()) : std::string();
}

bool jsonBool(const boost::json::object& object, const char* name)
{
  const auto* field = object.if_contains(name);
  if (!field)
    return false;
  if (field->is_bool())
    return field->as_bool();
  // Only the exact text "true" counts; "True" or the number 1 gives false.
  return field->is_string() && field->as_string() == "true";
}

} // namespace Wt::Auth::detail

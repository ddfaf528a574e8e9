/*
 * Turns an access token into an Identity by fetching the provider's user information and reading
 * its JSON fields.
 */
#include "auth/GoogleProcess.h"

#include "Wt/Auth/GoogleService.h"
#include "auth/JsonFields.h"

namespace Wt::Auth::detail {

GoogleProcess::GoogleProcess(const GoogleService& service, const std::string& scope)
    : OAuthProcess(service, scope), google_(service)
{
}

Identity GoogleProcess::getIdentity(const OAuthAccessToken& token)
{
  const boost::json::object info =
      parseJsonObject(getWithToken(google_.userInfoEndpoint(), token), "user information");
  const std::string id = jsonString(info, "sub");
  // Only "sub" is required; a missing name or email becomes an empty string, and a missing
  // email_verified becomes false.
  if (id.empty())
    throw OAuthProcess::Error("Google's user information names no account (no \"sub\")");
  return Identity(google_.name(), id, WString::fromUTF8(jsonString(info, "name"), true),
                  jsonString(info, "email"), jsonBool(info, "email_verified"));
}

} // namespace Wt::Auth::detail

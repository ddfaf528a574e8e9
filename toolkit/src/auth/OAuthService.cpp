/*
 * Holds what the logins of one provider share: the record of pending attempts and access to the
 * server's configuration. Processes add and forget attempts through attempts_, while
 * sessionOfState lets an incoming redirect find the session that began it. Required settings and
 * optional ones are read through separate configurationProperty overloads.
 */
#include "Wt/Auth/OAuthService.h"

#include "Wt/Auth/OAuthProcess.h"
#include "Wt/WServer.h"
#include "auth/OAuthAttempts.h"

#include <stdexcept>

namespace Wt::Auth {

OAuthService::OAuthService(const AuthService& baseAuth)
    : baseAuth_(baseAuth), attempts_(std::make_unique<detail::OAuthAttempts>())
{
}

// Defined here, where OAuthAttempts is a complete type that unique_ptr can delete.
OAuthService::~OAuthService() = default;

std::string OAuthService::sessionOfState(const std::string& state) const
{
  // take removes the entry, so a second call with the same state returns an empty string.
  return attempts_->take(state);
}

std::string OAuthService::configurationProperty(const std::string& name)
{
  std::string value;
  const WServer* server = WServer::instance();
  if (!server || !server->readConfigurationProperty(name, value))
    throw std::runtime_error("OAuth: the configuration property \"" + name +
                             "\" is not set (add it to the <properties> of the configuration "
                             "file)");
  return value;
}

std::string OAuthService::configurationProperty(const std::string& name,
                                                const std::string& fallback)
{
  // Starts as the fallback, which also remains the answer when no server is running.
  std::string value = fallback;
  if (const WServer* server = WServer::instance())
    server->readConfigurationProperty(name, value);
  return value;
}

} // namespace Wt::Auth

/*
 * Supplies the OAuth base classes with the endpoints, client credentials, scope and popup size for
 * signing in with Google. The constructor reads the configuration once and keeps the values, so
 * the getters return what was set when the service was built. Calling configured() beforehand
 * tells whether the required settings are there. Each login then gets its own process from
 * createProcess, which refers back to this service.
 */
#include "Wt/Auth/GoogleService.h"

#include "auth/GoogleProcess.h"

namespace Wt::Auth {

namespace {

// The first three properties must be set; the last three override built-in endpoints.
constexpr const char* kRedirectEndpointProperty = "google-oauth2-redirect-endpoint";
constexpr const char* kClientIdProperty = "google-oauth2-client-id";
constexpr const char* kClientSecretProperty = "google-oauth2-client-secret";
constexpr const char* kAuthEndpointProperty = "google-oauth2-auth-endpoint";
constexpr const char* kTokenEndpointProperty = "google-oauth2-token-endpoint";
constexpr const char* kUserInfoEndpointProperty = "google-oauth2-userinfo-endpoint";

constexpr int kPopupWidth = 550;
constexpr int kPopupHeight = 600;

} // namespace

// The one-argument configurationProperty throws std::runtime_error for an absent property, so
// construction fails when the redirect endpoint, client id or client secret is not set.
GoogleService::GoogleService(const AuthService& baseAuth)
    : OAuthService(baseAuth), redirectEndpoint_(configurationProperty(kRedirectEndpointProperty)),
      clientId_(configurationProperty(kClientIdProperty)),
      clientSecret_(configurationProperty(kClientSecretProperty)),
      authorizationEndpoint_(
          configurationProperty(kAuthEndpointProperty, kDefaultAuthorizationEndpoint)),
      tokenEndpoint_(configurationProperty(kTokenEndpointProperty, kDefaultTokenEndpoint)),
      userInfoEndpoint_(configurationProperty(kUserInfoEndpointProperty, kDefaultUserInfoEndpoint))
{
}

bool GoogleService::configured()
{
  for (const char* property :
       {kRedirectEndpointProperty, kClientIdProperty, kClientSecretProperty}) {
    // The overload with a fallback does not throw, so an absent property and one set to nothing
    // both count as not configured.
    if (configurationProperty(property, "").empty())
      return false;
  }
  return true;
}

std::unique_ptr<OAuthProcess> GoogleService::createProcess(const std::string& scope) const
{
  // The process keeps a reference to this service, so the service must outlive it.
  return std::make_unique<detail::GoogleProcess>(*this, scope);
}

std::string GoogleService::name() const
{
  return "google";
}

WString GoogleService::description() const
{
  return WString::fromUTF8("Google");
}

int GoogleService::popupWidth() const
{
  return kPopupWidth;
}

int GoogleService::popupHeight() const
{
  return kPopupHeight;
}

std::string GoogleService::authenticationScope() const
{
  return "openid email profile";
}

std::string GoogleService::redirectEndpoint() const
{
  return redirectEndpoint_;
}

std::string GoogleService::authorizationEndpoint() const
{
  return authorizationEndpoint_;
}

std::string GoogleService::tokenEndpoint() const
{
  return tokenEndpoint_;
}

std::string GoogleService::clientId() const
{
  return clientId_;
}

std::string GoogleService::clientSecret() const
{
  return clientSecret_;
}

std::string GoogleService::userInfoEndpoint() const
{
  return userInfoEndpoint_;
}

} // namespace Wt::Auth

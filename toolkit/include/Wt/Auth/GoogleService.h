#pragma once

#include <Wt/Auth/OAuthService.h>

namespace Wt::Auth {

/// Login with a Google account (OpenID Connect over the OAuth 2.0 authorization-code flow).
///
/// Configured by properties of the server's configuration file:
///
/// - "google-oauth2-redirect-endpoint": this site's redirect URL, as registered with Google;
/// - "google-oauth2-client-id", "google-oauth2-client-secret": the client's credentials;
/// - optional "google-oauth2-auth-endpoint", "google-oauth2-token-endpoint",
///   "google-oauth2-userinfo-endpoint": replace Google's endpoints (a test points them at a
///   fake provider on a loopback address).
///
/// The identity it yields has provider "google", the account's "sub" as id, and the name and
/// e-mail address Google reports. Thread safety and lifetime as `OAuthService`.
class GoogleService : public OAuthService {
public:
  static constexpr const char* kDefaultAuthorizationEndpoint =
      "https://accounts.google.com/o/oauth2/v2/auth";
  static constexpr const char* kDefaultTokenEndpoint = "https://oauth2.googleapis.com/token";
  static constexpr const char* kDefaultUserInfoEndpoint =
      "https://openidconnect.googleapis.com/v1/userinfo";

  /// Reads the properties. Throws std::runtime_error naming a missing property when the
  /// service is not `configured()`.
  explicit GoogleService(const AuthService& baseAuth);

  /// True when the redirect endpoint, the client id and the client secret are all set in the
  /// configuration of the running server.
  static bool configured();

  std::unique_ptr<OAuthProcess> createProcess(const std::string& scope) const override;

  std::string name() const override;
  WString description() const override;
  int popupWidth() const override;
  int popupHeight() const override;
  std::string authenticationScope() const override;
  std::string redirectEndpoint() const override;
  std::string authorizationEndpoint() const override;
  std::string tokenEndpoint() const override;
  std::string clientId() const override;
  std::string clientSecret() const override;

  /// Where the identity of an access token's owner is asked (OpenID Connect user info).
  std::string userInfoEndpoint() const;

private:
  std::string redirectEndpoint_;
  std::string clientId_;
  std::string clientSecret_;
  std::string authorizationEndpoint_;
  std::string tokenEndpoint_;
  std::string userInfoEndpoint_;
};

} // namespace Wt::Auth

#pragma once

#include <Wt/WString.h>

#include <memory>
#include <string>

namespace Wt::Auth {

class AuthService;
class OAuthProcess;

namespace detail {
class OAuthAttempts;
}

/// An OAuth 2.0 identity provider that visitors can log in with (authorization-code flow).
/// A subclass names the provider and its endpoints and knows how to turn an access token into
/// an `Identity` (see `OAuthProcess`).
///
/// Created once at start-up, after the server has read its configuration, then only read:
/// const members may be called from any thread. Keeps the auth service by reference: it must
/// outlive this object.
///
/// Endpoints reached by the server (token, user information) must be HTTPS; plain HTTP is
/// accepted only for loopback addresses (a test's fake provider). Certificates are verified
/// against the system's trust store.
class OAuthService {
public:
  explicit OAuthService(const AuthService& baseAuth);
  virtual ~OAuthService();

  OAuthService(const OAuthService&) = delete;
  OAuthService& operator=(const OAuthService&) = delete;

  const AuthService& baseAuth() const { return baseAuth_; }

  /// A new login attempt for one session, asking for `scope`
  /// (usually `authenticationScope()`). The process belongs to the caller.
  virtual std::unique_ptr<OAuthProcess> createProcess(const std::string& scope) const = 0;

  /// The provider's name, stored with the identities it vouches for ("google").
  virtual std::string name() const = 0;

  /// What a login button shows ("Google").
  virtual WString description() const = 0;

  /// Size of the provider's sign-in window when it opens as a popup.
  virtual int popupWidth() const = 0;
  virtual int popupHeight() const = 0;

  /// The scope that yields the visitor's identity.
  virtual std::string authenticationScope() const = 0;

  /// This site's URL to which the provider sends the visitor back with the code.
  virtual std::string redirectEndpoint() const = 0;

  /// The provider's page where the visitor signs in and consents.
  virtual std::string authorizationEndpoint() const = 0;

  /// The provider's endpoint that exchanges the code for an access token.
  virtual std::string tokenEndpoint() const = 0;

  virtual std::string clientId() const = 0;

  /// Secret shared with the provider; sent only to the token endpoint, never logged.
  virtual std::string clientSecret() const = 0;

  /// For the redirect endpoint, whose request arrives outside any session (session ids never
  /// travel in URLs): the id of the session whose process started the attempt with `state`
  /// (`OAuthProcess::authorizationUrl`). The lookup uses the entry up; empty for a state that
  /// is unknown, already looked up or finished, or older than ten minutes. Thread safe.
  std::string sessionOfState(const std::string& state) const;

  /// The property `name` of the server's configuration (`WServer::readConfigurationProperty`).
  /// Throws std::runtime_error naming the property when it is not set or when no server
  /// exists.
  static std::string configurationProperty(const std::string& name);

  /// The property `name`, or `fallback` when it is not set (or no server exists).
  static std::string configurationProperty(const std::string& name, const std::string& fallback);

private:
  friend class OAuthProcess;

  const AuthService& baseAuth_;
  std::unique_ptr<detail::OAuthAttempts> attempts_;
};

} // namespace Wt::Auth

#pragma once

#include <Wt/WDateTime.h>

#include <string>
#include <utility>

namespace Wt::Auth {

/// What an OAuth 2.0 provider's token endpoint granted: the access token for its APIs, when it
/// expires, and the optional refresh and OpenID Connect identity tokens. A plain copyable
/// value; a default-constructed one is invalid. Holds secrets: never log or show it.
class OAuthAccessToken {
public:
  OAuthAccessToken() = default;

  OAuthAccessToken(std::string accessToken, const WDateTime& expires, std::string refreshToken,
                   std::string idToken)
      : accessToken_(std::move(accessToken)), expires_(expires),
        refreshToken_(std::move(refreshToken)), idToken_(std::move(idToken))
  {
  }

  bool isValid() const { return !accessToken_.empty(); }

  const std::string& accessToken() const { return accessToken_; }

  /// Null when the provider did not say.
  const WDateTime& expires() const { return expires_; }
  const std::string& refreshToken() const { return refreshToken_; }
  const std::string& idToken() const { return idToken_; }

private:
  std::string accessToken_;
  WDateTime expires_;
  std::string refreshToken_;
  std::string idToken_;
};

} // namespace Wt::Auth

#pragma once

#include <Wt/Auth/Identity.h>
#include <Wt/Auth/OAuthAccessToken.h>

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace Wt::Auth {

class OAuthService;

/// One visitor's login attempt with an OAuth 2.0 provider (authorization-code flow), without
/// any user interface, so that a login widget can drive it:
///
/// 1. `authorizationUrl(sessionId)` draws a fresh random `state` value, keeps it, and returns
///    the provider's URL the browser must open (in a popup or the same window);
/// 2. the provider sends the browser to the redirect endpoint with `state` and `code` (or
///    `error`). That request belongs to no session: the endpoint finds the session with
///    `OAuthService::sessionOfState(state)` and posts the parameters to it (`WServer::post`);
/// 3. there the widget hands them to `processRedirect()`, which checks `state` against the
///    one kept (so a link planted by somebody else cannot log the visitor into another
///    account), exchanges the code for an access token at the token endpoint, and asks the
///    provider who the visitor is (`getIdentity`).
///
/// The process belongs to the session that started it (that is what ties `state` to the
/// session) and is used by that session's thread only. `processRedirect` blocks while it talks
/// to the provider, at most `kRequestTimeout` per request.
class OAuthProcess {
public:
  /// A failed login: refused by the visitor or the provider, a `state` that does not match,
  /// or a provider that cannot be reached or answers nonsense. `what()` says which.
  class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
  };

  /// Bytes of randomness in each `state` value.
  static constexpr std::size_t kStateBytes = 32;

  /// Longest wait for one answer of the provider.
  static constexpr std::chrono::seconds kRequestTimeout{10};

  /// Keeps `service` by reference: it must outlive the process.
  OAuthProcess(const OAuthService& service, const std::string& scope);
  /// Forgets a pending attempt.
  virtual ~OAuthProcess();

  OAuthProcess(const OAuthProcess&) = delete;
  OAuthProcess& operator=(const OAuthProcess&) = delete;

  const OAuthService& service() const { return service_; }
  const std::string& scope() const { return scope_; }

  /// Starts a new attempt (forgetting any earlier one) for the session `sessionId` (the one
  /// that owns this process; `sessionOfState` finds it again) and returns the authorization
  /// URL: the service's authorization endpoint with `client_id`, `redirect_uri`, `scope`,
  /// `response_type=code` and `state`. Throws Error when the endpoint is neither HTTPS nor
  /// plain HTTP on a loopback address.
  std::string authorizationUrl(const std::string& sessionId);

  /// Completes the attempt with the redirect's query parameters. The attempt is used up
  /// whatever happens (a second call needs a new `authorizationUrl()`). Throws Error when
  /// `error` is not empty, when no attempt was started, when `state` differs from the one
  /// kept (then the provider is not contacted), or when the token exchange or the identity
  /// request fails.
  Identity processRedirect(const std::string& state, const std::string& code,
                           const std::string& error = "");

  /// The token of the last successful `processRedirect` (invalid before).
  const OAuthAccessToken& token() const { return token_; }

protected:
  /// Asks the provider who owns `token`. Throws Error on failure.
  virtual Identity getIdentity(const OAuthAccessToken& token) = 0;

  /// GET `url` with the token as bearer credentials; returns the body of a 200 answer,
  /// throws Error otherwise. For `getIdentity` implementations.
  std::string getWithToken(const std::string& url, const OAuthAccessToken& token) const;

private:
  OAuthAccessToken requestToken(const std::string& code) const;

  const OAuthService& service_;
  std::string scope_;
  std::string state_;
  OAuthAccessToken token_;
};

} // namespace Wt::Auth

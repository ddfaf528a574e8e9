#pragma once

#include <Wt/Auth/HashFunction.h>
#include <Wt/Auth/User.h>

#include <memory>
#include <string>

namespace Wt::Auth {

class AbstractUserDatabase;

/// How accounts are identified when they register and log in with a password.
enum class IdentityPolicy { LoginName = 0, EmailAddress = 1, Optional = 2 };

/// Whether a remember-me token named an account.
enum class AuthTokenState { Invalid = 0, Valid = 1 };

/// What `AuthService::processAuthToken` found. A plain copyable value.
class AuthTokenResult {
public:
  explicit AuthTokenResult(AuthTokenState state, const User& user = User(),
                           const std::string& newToken = "", int newTokenValidity = -1)
      : state_(state), user_(user), newToken_(newToken), newTokenValidity_(newTokenValidity)
  {
  }

  AuthTokenState state() const { return state_; }

  /// The account (invalid unless the state is Valid).
  const User& user() const { return user_; }

  /// The token that replaces the one presented: the browser's cookie must be set to it,
  /// because the presented one stops working after a short grace. Empty unless the state is
  /// Valid.
  const std::string& newToken() const { return newToken_; }

  /// Seconds the new token stays valid (the cookie's max-age); -1 unless the state is Valid.
  int newTokenValidity() const { return newTokenValidity_; }

private:
  AuthTokenState state_;
  User user_;
  std::string newToken_;
  int newTokenValidity_;
};

/// The process-wide authentication settings and the remember-me tokens.
///
/// Configure it once before the server serves; afterwards it is only read, and its const
/// members may be called from any thread at once. It holds no account data: every operation
/// works on the `AbstractUserDatabase` of the calling session.
///
/// Remember-me tokens: the browser keeps a random secret in a cookie; the database keeps only
/// its SHA-256 hash and expiry, so a copy of the database does not let anybody log in.
/// Processing a token replaces it by a new one that expires when it would have; the replaced
/// one still logs in for a short grace (`AbstractUserDatabase::kReplacedAuthTokenGrace`), so
/// that pages of the browser that were asked for with it at the same moment are logged in
/// too, each with a new token of its own.
class AuthService {
public:
  /// Default validity of a remember-me token: two weeks, in minutes.
  static constexpr int kDefaultAuthTokenValidity = 14 * 24 * 60;

  /// Random bytes in every token (256 bits).
  static constexpr std::size_t kTokenBytes = 32;

  AuthService();
  ~AuthService();

  AuthService(const AuthService&) = delete;
  AuthService& operator=(const AuthService&) = delete;

  /// Turns remember-me tokens on or off; `cookieName` names the browser's cookie, and
  /// `cookieDomain` its domain (empty: the host that set it).
  void setAuthTokensEnabled(bool enabled, const std::string& cookieName = "wtauth",
                            const std::string& cookieDomain = "");
  bool authTokensEnabled() const { return authTokensEnabled_; }
  const std::string& authTokenCookieName() const { return authTokenCookieName_; }
  const std::string& authTokenCookieDomain() const { return authTokenCookieDomain_; }

  /// Keeps a login made without remember-me for as long as the browser runs: a token of the
  /// same kind (its hash stored, replaced on every use, valid as long) in the cookie
  /// `cookieName`, which has no expiry, so the browser forgets it when it closes. Its domain
  /// is the remember-me cookie's. Works only while remember-me tokens are enabled; off by
  /// default. An empty name while enabling: std::invalid_argument.
  void setSessionTokensEnabled(bool enabled, const std::string& cookieName = "wtauth-session");
  bool sessionTokensEnabled() const { return authTokensEnabled_ && sessionTokensEnabled_; }
  const std::string& sessionTokenCookieName() const { return sessionTokenCookieName_; }

  /// Validity of new tokens in minutes (`kDefaultAuthTokenValidity` unless changed); must be
  /// positive, else std::invalid_argument.
  void setAuthTokenValidity(int minutes);
  int authTokenValidity() const { return authTokenValidity_; }

  /// Creates a token for `user`, stores its hash and expiry through the user's database
  /// (`User::addAuthToken`) and returns the secret for the cookie. Throws what the database
  /// throws, and std::logic_error when tokens are not enabled.
  std::string createAuthToken(const User& user) const;

  /// Looks up the account of the secret `token` (a cookie's value) in `users` and, when it
  /// names one whose token has not expired and whose account is not disabled, rotates the
  /// token (`AbstractUserDatabase::updateAuthToken`) inside one transaction of `users`. Any
  /// other token gives an Invalid result; nothing is changed then.
  AuthTokenResult processAuthToken(const std::string& token, AbstractUserDatabase& users) const;

  /// The function that turns token secrets into the hashes the database keeps: unsalted
  /// SHA-256 in base64 (the secrets are long and random, so a salt would add nothing).
  const HashFunction& tokenHashFunction() const { return *tokenHashFunction_; }

  /// A new random secret: `kTokenBytes` bytes from OpenSSL's generator, URL-safe base64
  /// (fit for cookies, URLs and e-mail links).
  std::string createRandomToken() const;

  /// How accounts are identified; only `IdentityPolicy::LoginName` is supported (the
  /// default), else std::invalid_argument.
  void setIdentityPolicy(IdentityPolicy policy);
  IdentityPolicy identityPolicy() const { return identityPolicy_; }

  /// E-mail verification needs a mail service, which this toolkit does not have: only
  /// `false` (the default) is accepted, else std::invalid_argument.
  void setEmailVerificationEnabled(bool enabled);
  bool emailVerificationEnabled() const { return false; }

private:
  AuthTokenResult rotateAuthToken(const std::string& token, AbstractUserDatabase& users) const;

  bool authTokensEnabled_ = false;
  std::string authTokenCookieName_ = "wtauth";
  std::string authTokenCookieDomain_;
  bool sessionTokensEnabled_ = false;
  std::string sessionTokenCookieName_ = "wtauth-session";
  int authTokenValidity_ = kDefaultAuthTokenValidity;
  IdentityPolicy identityPolicy_ = IdentityPolicy::LoginName;
  std::unique_ptr<HashFunction> tokenHashFunction_;
};

} // namespace Wt::Auth

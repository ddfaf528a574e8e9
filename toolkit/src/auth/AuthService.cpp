/*
 * Holds the login settings and manages remember-me tokens. createAuthToken hands the caller a
 * random secret and gives the user's record only its hash and expiry. When the secret comes back,
 * processAuthToken opens a transaction if the database has them and lets rotateAuthToken look up
 * the hash and exchange it for that of a fresh secret. Remember-me tokens must be enabled first:
 * creating one otherwise throws, and processing one answers Invalid.
 */
#include "Wt/Auth/AuthService.h"

#include "Wt/Auth/AbstractUserDatabase.h"
#include "auth/Crypto.h"
#include "auth/TokenHashFunction.h"

#include <stdexcept>

namespace Wt::Auth {

AuthService::AuthService() : tokenHashFunction_(std::make_unique<detail::TokenHashFunction>()) {}

AuthService::~AuthService() = default;

void AuthService::setAuthTokensEnabled(bool enabled, const std::string& cookieName,
                                       const std::string& cookieDomain)
{
  // The check runs before any assignment, so a rejected call leaves the earlier settings as they
  // were. Disabling accepts an empty name and still overwrites the stored name and domain.
  if (enabled && cookieName.empty())
    throw std::invalid_argument("AuthService: remember-me tokens need a cookie name");
  authTokensEnabled_ = enabled;
  authTokenCookieName_ = cookieName;
  authTokenCookieDomain_ = cookieDomain;
}

void AuthService::setSessionTokensEnabled(bool enabled, const std::string& cookieName)
{
  if (enabled && cookieName.empty())
    throw std::invalid_argument("AuthService: logins kept for the browser session need a "
                                "cookie name");
  sessionTokensEnabled_ = enabled;
  sessionTokenCookieName_ = cookieName;
}

void AuthService::setAuthTokenValidity(int minutes)
{
  // Zero is refused as well as negative values, since a token would then expire the moment it was
  // made.
  if (minutes <= 0)
    throw std::invalid_argument("AuthService: the token validity must be a positive number of "
                                "minutes, not " +
                                std::to_string(minutes));
  authTokenValidity_ = minutes;
}

std::string AuthService::createAuthToken(const User& user) const
{
  if (!authTokensEnabled_)
    throw std::logic_error("AuthService: remember-me tokens are not enabled "
                           "(call setAuthTokensEnabled(true, ...) first)");
  // The salt is empty on purpose: tokens are found by their hash, so the same secret must give the
  // same hash each time.
  std::string secret = createRandomToken();
  // Validity is kept in minutes and addSecs takes seconds, so a validity of 20 adds 1200.
  user.addAuthToken(Token(tokenHashFunction_->compute(secret, ""),
                          WDateTime::currentDateTime().addSecs(authTokenValidity_ * 60)));
  // The plain secret leaves only through this return value; it cannot be read back from the stored
  // hash.
  return secret;
}

AuthTokenResult AuthService::processAuthToken(const std::string& token,
                                              AbstractUserDatabase& users) const
{
  if (!authTokensEnabled_ || token.empty())
    return AuthTokenResult(AuthTokenState::Invalid);

  // Lookup and replacement share one transaction. An Invalid result is committed like a valid one,
  // while an exception from the rotation skips the commit.
  const std::unique_ptr<AbstractUserDatabase::Transaction> transaction = users.startTransaction();
  AuthTokenResult result = rotateAuthToken(token, users);
  if (transaction)
    transaction->commit();
  return result;
}

AuthTokenResult AuthService::rotateAuthToken(const std::string& token,
                                             AbstractUserDatabase& users) const
{
  const std::string hash = tokenHashFunction_->compute(token, "");
  const User user = users.findWithAuthToken(hash);
  if (!user.isValid() || user.status() == AccountStatus::Disabled)
    return AuthTokenResult(AuthTokenState::Invalid);

  // Each successful use yields a new secret, and the caller must pass it on to the browser in
  // place of the one presented.
  std::string newToken = createRandomToken();
  const int validity = user.updateAuthToken(hash, tokenHashFunction_->compute(newToken, ""));
  // The token may have expired between the lookup and the rotation.
  if (validity <= 0)
    return AuthTokenResult(AuthTokenState::Invalid);
  return AuthTokenResult(AuthTokenState::Valid, user, newToken, validity);
}

std::string AuthService::createRandomToken() const
{
  return detail::randomToken(kTokenBytes);
}

void AuthService::setIdentityPolicy(IdentityPolicy policy)
{
  // Checked against the single accepted value, so any other policy throws and the current one
  // stays.
  if (policy != IdentityPolicy::LoginName)
    throw std::invalid_argument("AuthService: only the login-name identity policy is supported");
  identityPolicy_ = policy;
}

void AuthService::setEmailVerificationEnabled(bool enabled)
{
  // Passing false is accepted and changes nothing.
  if (enabled)
    throw std::invalid_argument("AuthService: e-mail verification is not supported "
                                "(there is no mail service)");
}

} // namespace Wt::Auth

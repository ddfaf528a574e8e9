/*
 * Supplies the fallback behaviour that a concrete user database inherits for features it leaves
 * out. Lookups and getters answer with an empty or neutral value, so callers can ask about
 * something that is not stored, while operations that would have to store or remove data throw
 * through notSupported. Two operations differ: setIdentity is composed from two other members, and
 * updateAuthToken answers 0 instead of throwing. A subclass that overrides a setter should
 * override the matching getter as well, or the stored value reads back as the fallback.
 */
#include "Wt/Auth/AbstractUserDatabase.h"

#include <stdexcept>

namespace Wt::Auth {

namespace {

// Being noreturn lets functions with a result, such as registerNew and setEmail, end in this call
// without a return statement. Pass the exact member name, because it appears twice in the message:
// "setPassword" gives "This user database does not support setPassword (override
// AbstractUserDatabase::setPassword)".
[[noreturn]] void notSupported(const char* operation)
{
  throw std::runtime_error(std::string("This user database does not support ") + operation +
                           " (override AbstractUserDatabase::" + operation + ")");
}

} // namespace

// Null means that there is no transaction to commit. AuthService::processAuthToken tests for it
// and then works without one.
std::unique_ptr<AbstractUserDatabase::Transaction> AbstractUserDatabase::startTransaction()
{
  return nullptr;
}

void AbstractUserDatabase::setIdentity(const User& user, const std::string& provider,
                                       const WString& identity)
{
  // Removal has to come first: it selects by user and provider only, so running it after the add
  // would take the new identity away too. No transaction is opened here, so a caller that needs
  // both steps to succeed together must hold one.
  removeIdentity(user, provider);
  addIdentity(user, provider, identity);
}

User AbstractUserDatabase::registerNew()
{
  notSupported("registerNew");
}

void AbstractUserDatabase::deleteUser(const User&)
{
  notSupported("deleteUser");
}

// AuthService::rotateAuthToken turns away only Disabled accounts, so with this default no user is
// refused because of their status.
AccountStatus AbstractUserDatabase::status(const User&) const
{
  return AccountStatus::Normal;
}

void AbstractUserDatabase::setStatus(const User&, AccountStatus)
{
  notSupported("setStatus");
}

void AbstractUserDatabase::setPassword(const User&, const PasswordHash&)
{
  notSupported("setPassword");
}

PasswordHash AbstractUserDatabase::password(const User&) const
{
  return {};
}

bool AbstractUserDatabase::setEmail(const User&, const std::string&)
{
  notSupported("setEmail");
}

std::string AbstractUserDatabase::email(const User&) const
{
  return {};
}

void AbstractUserDatabase::setUnverifiedEmail(const User&, const std::string&)
{
  notSupported("setUnverifiedEmail");
}

std::string AbstractUserDatabase::unverifiedEmail(const User&) const
{
  return {};
}

User AbstractUserDatabase::findWithEmail(const std::string&) const
{
  return {};
}

void AbstractUserDatabase::setEmailToken(const User&, const Token&, EmailTokenRole)
{
  notSupported("setEmailToken");
}

Token AbstractUserDatabase::emailToken(const User&) const
{
  return {};
}

// The role is VerifyEmail even when emailToken has nothing to return, so it does not show that a
// token exists; look at the token first.
EmailTokenRole AbstractUserDatabase::emailTokenRole(const User&) const
{
  return EmailTokenRole::VerifyEmail;
}

User AbstractUserDatabase::findWithEmailToken(const std::string&) const
{
  return {};
}

void AbstractUserDatabase::addAuthToken(const User&, const Token&)
{
  notSupported("addAuthToken");
}

void AbstractUserDatabase::removeAuthToken(const User&, const std::string&)
{
  notSupported("removeAuthToken");
}

// An empty User stands for "not found"; AuthService::rotateAuthToken checks isValid() on the
// result before using it.
User AbstractUserDatabase::findWithAuthToken(const std::string&) const
{
  return {};
}

// The result is the remaining validity, and AuthService::rotateAuthToken treats 0 or less as an
// invalid token, so this default refuses the rotation without an exception.
int AbstractUserDatabase::updateAuthToken(const User&, const std::string&, const std::string&)
{
  return 0;
}

void AbstractUserDatabase::setFailedLoginAttempts(const User&, int)
{
  notSupported("setFailedLoginAttempts");
}

// Reads as no failures so far. The setter throws, so counting attempts needs both members
// overridden.
int AbstractUserDatabase::failedLoginAttempts(const User&) const
{
  return 0;
}

void AbstractUserDatabase::setLastLoginAttempt(const User&, const WDateTime&)
{
  notSupported("setLastLoginAttempt");
}

WDateTime AbstractUserDatabase::lastLoginAttempt(const User&) const
{
  return {};
}

// This is the JSON literal null as text, which still parses as a JSON value where an empty string
// would not.
std::string AbstractUserDatabase::idpJsonClaim(const User&, const std::string&) const
{
  return "null";
}

IssuedToken AbstractUserDatabase::idpTokenAdd(const std::string&, const WDateTime&,
                                              const std::string&, const std::string&,
                                              const std::string&, const User&, const OAuthClient&)
{
  notSupported("idpTokenAdd");
}

void AbstractUserDatabase::idpTokenRemove(const IssuedToken&)
{
  notSupported("idpTokenRemove");
}

IssuedToken AbstractUserDatabase::idpTokenFindWithValue(const std::string&,
                                                        const std::string&) const
{
  return {};
}

WDateTime AbstractUserDatabase::idpTokenGetExpirationTime(const IssuedToken&) const
{
  return {};
}

std::string AbstractUserDatabase::idpTokenGetValue(const IssuedToken&) const
{
  return {};
}

std::string AbstractUserDatabase::idpTokenGetPurpose(const IssuedToken&) const
{
  return {};
}

std::string AbstractUserDatabase::idpTokenGetScope(const IssuedToken&) const
{
  return {};
}

std::string AbstractUserDatabase::idpTokenGetRedirectUri(const IssuedToken&) const
{
  return {};
}

User AbstractUserDatabase::idpTokenGetUser(const IssuedToken&) const
{
  return {};
}

OAuthClient AbstractUserDatabase::idpTokenGetAuthClient(const IssuedToken&) const
{
  return {};
}

OAuthClient AbstractUserDatabase::idpClientFindWithId(const std::string&) const
{
  return {};
}

std::string AbstractUserDatabase::idpClientSecret(const OAuthClient&) const
{
  return {};
}

// Without an override no secret matches, whatever idpClientSecret returns.
bool AbstractUserDatabase::idpVerifySecret(const OAuthClient&, const std::string&) const
{
  return false;
}

std::set<std::string> AbstractUserDatabase::idpClientRedirectUris(const OAuthClient&) const
{
  return {};
}

std::string AbstractUserDatabase::idpClientId(const OAuthClient&) const
{
  return {};
}

bool AbstractUserDatabase::idpClientConfidential(const OAuthClient&) const
{
  return false;
}

ClientSecretMethod AbstractUserDatabase::idpClientAuthMethod(const OAuthClient&) const
{
  return ClientSecretMethod::HttpAuthorizationBasic;
}

OAuthClient AbstractUserDatabase::idpClientAdd(const std::string&, bool,
                                               const std::set<std::string>&, ClientSecretMethod,
                                               const std::string&)
{
  notSupported("idpClientAdd");
}

} // namespace Wt::Auth

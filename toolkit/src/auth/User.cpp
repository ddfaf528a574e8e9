/*
 * A light handle on one account: it holds an id and a database pointer, and its accessors pass the
 * handle itself to the database. No account data is cached here, so a read returns what the
 * database answers at that moment. The setters are const because they change the account, not the
 * handle. A handle without a database makes these calls throw, so callers test isValid() first.
 */
#include "Wt/Auth/User.h"

#include "Wt/Auth/AbstractUserDatabase.h"

#include <stdexcept>

namespace Wt::Auth {

// The lookups that create handles are const members of the database, yet the account they
// name is writable: the handle keeps the database as the non-const object it really is.
User::User(const std::string& id, const AbstractUserDatabase& database)
    : id_(id), database_(const_cast<AbstractUserDatabase*>(&database))
{
}

AbstractUserDatabase& User::db() const
{
  // The forwarding methods rely on this one check and do not test the pointer themselves.
  if (!database_)
    throw std::logic_error("Wt::Auth::User: the user is invalid (no account)");
  return *database_;
}

WString User::identity(const std::string& provider) const
{
  return db().identity(*this, provider);
}

void User::addIdentity(const std::string& provider, const WString& identity) const
{
  db().addIdentity(*this, provider, identity);
}

void User::setIdentity(const std::string& provider, const WString& identity) const
{
  db().setIdentity(*this, provider, identity);
}

void User::removeIdentity(const std::string& provider) const
{
  db().removeIdentity(*this, provider);
}

PasswordHash User::password() const
{
  return db().password(*this);
}

void User::setPassword(const PasswordHash& password) const
{
  db().setPassword(*this, password);
}

AccountStatus User::status() const
{
  return db().status(*this);
}

void User::setStatus(AccountStatus status) const
{
  db().setStatus(*this, status);
}

std::string User::email() const
{
  return db().email(*this);
}

void User::addAuthToken(const Token& token) const
{
  db().addAuthToken(*this, token);
}

void User::removeAuthToken(const std::string& hash) const
{
  db().removeAuthToken(*this, hash);
}

int User::updateAuthToken(const std::string& hash, const std::string& newHash) const
{
  return db().updateAuthToken(*this, hash, newHash);
}

void User::setAuthenticated(bool success) const
{
  AbstractUserDatabase& database = db();
  // Success puts the counter back to 0 and a failure adds one, so a stored 2 becomes 3.
  database.setFailedLoginAttempts(*this, success ? 0 : database.failedLoginAttempts(*this) + 1);
  // The time is recorded for successes as well as failures.
  database.setLastLoginAttempt(*this, WDateTime::currentDateTime());
}

int User::failedLoginAttempts() const
{
  return db().failedLoginAttempts(*this);
}

WDateTime User::lastLoginAttempt() const
{
  return db().lastLoginAttempt(*this);
}

} // namespace Wt::Auth

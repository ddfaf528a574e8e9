#pragma once

#include <Wt/Auth/PasswordHash.h>
#include <Wt/Auth/Token.h>
#include <Wt/WDateTime.h>
#include <Wt/WString.h>

#include <string>

namespace Wt::Auth {

class AbstractUserDatabase;

/// Whether an account may log in.
enum class AccountStatus { Disabled = 0, Normal = 1 };

/// What an e-mail token was sent for.
enum class EmailTokenRole { VerifyEmail = 0, LostPassword = 1 };

/// A handle on one account of an `AbstractUserDatabase`: the account's id and the database
/// that holds it. Copyable and cheap; it caches nothing, so every accessor asks the database.
///
/// The database is observed, not owned: a `User` must not outlive it. A default-constructed
/// `User` is invalid; calling an accessor on it throws std::logic_error. The accessors throw
/// whatever the database throws (for instance when the account no longer exists). They are
/// const because they do not change the handle, only the account it names; a `User` is used
/// on its database's thread.
class User {
public:
  /// An invalid user (nobody).
  User() = default;

  /// The account `id` of `database`. The database is taken by const reference because the
  /// lookups that make users are const; the account itself stays writable through the handle.
  User(const std::string& id, const AbstractUserDatabase& database);

  const std::string& id() const { return id_; }

  /// True when the handle names an account (it may still have been deleted since).
  bool isValid() const { return database_ != nullptr; }

  /// The database this account lives in, or null for an invalid user.
  AbstractUserDatabase* database() const { return database_; }

  /// Identities (see `AbstractUserDatabase`).
  WString identity(const std::string& provider) const;
  void addIdentity(const std::string& provider, const WString& identity) const;
  void setIdentity(const std::string& provider, const WString& identity) const;
  void removeIdentity(const std::string& provider) const;

  /// Password: `PasswordService::updatePassword` hashes; this stores a hash as it is.
  PasswordHash password() const;
  void setPassword(const PasswordHash& password) const;

  AccountStatus status() const;
  void setStatus(AccountStatus status) const;

  /// The verified e-mail address, empty when the database keeps none.
  std::string email() const;

  /// Remember-me tokens (see `AuthService::createAuthToken`).
  void addAuthToken(const Token& token) const;
  void removeAuthToken(const std::string& hash) const;
  int updateAuthToken(const std::string& hash, const std::string& newHash) const;

  /// Records a login attempt for throttling: a success resets the count of consecutive
  /// failures, a failure adds one; both set the last attempt to now.
  void setAuthenticated(bool success) const;
  int failedLoginAttempts() const;
  WDateTime lastLoginAttempt() const;

  /// Same account of the same database.
  bool operator==(const User& other) const
  {
    return database_ == other.database_ && id_ == other.id_;
  }
  bool operator!=(const User& other) const { return !(*this == other); }

private:
  AbstractUserDatabase& db() const;

  std::string id_;
  AbstractUserDatabase* database_ = nullptr;
};

} // namespace Wt::Auth

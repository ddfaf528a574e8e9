#pragma once

#include <Wt/Auth/IssuedToken.h>
#include <Wt/Auth/OAuthClient.h>
#include <Wt/Auth/PasswordHash.h>
#include <Wt/Auth/Token.h>
#include <Wt/Auth/User.h>
#include <Wt/WDateTime.h>
#include <Wt/WString.h>

#include <memory>
#include <set>
#include <string>

namespace Wt::Auth {

/// The storage that the authentication services work through: an application implements it
/// over its own tables. Accounts are named by `User` handles (an id text and this database).
///
/// The pure operations are what every database must provide. The others have defaults for a
/// database without that feature, documented one by one; a default that cannot do anything
/// sensible throws std::runtime_error saying the operation is not supported, so a missing
/// feature shows up at once instead of being silently ignored.
///
/// An instance belongs to one session (or one request) and is used by one thread at a time.
/// Operations on an account that does not exist throw whatever the implementation throws.
class AbstractUserDatabase {
public:
  /// A transaction of the underlying storage. The services open one around each group of
  /// reads and writes that belong together (checking a password and recording the attempt;
  /// finding a token and rotating it) and commit it at the end.
  class Transaction {
  public:
    /// Rolls back when neither `commit()` nor `rollback()` was called. Never throws.
    virtual ~Transaction() = default;

    /// Makes the changes durable. Throws the storage's error when that fails.
    virtual void commit() = 0;

    /// Discards the changes.
    virtual void rollback() = 0;
  };

  virtual ~AbstractUserDatabase() = default;

  /// A new transaction, owned by the caller. Default: null, meaning the database has no
  /// transactions and every operation takes effect at once.
  virtual std::unique_ptr<Transaction> startTransaction();

  /// The account with this id, or an invalid `User`.
  virtual User findWithId(const std::string& id) const = 0;

  /// The account with this identity at `provider` (`Identity::LoginName` for the login name),
  /// or an invalid `User`.
  virtual User findWithIdentity(const std::string& provider, const WString& identity) const = 0;

  /// Adds an identity at `provider` to the account.
  virtual void addIdentity(const User& user, const std::string& provider,
                           const WString& identity) = 0;

  /// Replaces the account's identity at `provider`. Default: `removeIdentity` then
  /// `addIdentity`.
  virtual void setIdentity(const User& user, const std::string& provider, const WString& identity);

  /// The account's identity at `provider`; empty when it has none there.
  virtual WString identity(const User& user, const std::string& provider) const = 0;

  /// Removes the account's identity at `provider`; nothing happens when it has none.
  virtual void removeIdentity(const User& user, const std::string& provider) = 0;

  /// Creates an empty account and returns it. Called inside a transaction of
  /// `startTransaction()`. Default: throws (registration not supported).
  virtual User registerNew();

  /// Deletes the account. Default: throws (deleting accounts not supported).
  virtual void deleteUser(const User& user);

  /// Default: every account is `AccountStatus::Normal`.
  virtual AccountStatus status(const User& user) const;

  /// Default: throws (the status cannot be changed).
  virtual void setStatus(const User& user, AccountStatus status);

  /// Stores a password hash. Default: throws (no passwords).
  virtual void setPassword(const User& user, const PasswordHash& password);

  /// The stored password hash. Default: an empty hash, which no password verifies.
  virtual PasswordHash password(const User& user) const;

  /// E-mail addresses and e-mail tokens (verification and lost-password mails). The defaults
  /// describe a database without e-mail: the getters return empty values and invalid users,
  /// `emailTokenRole` returns `EmailTokenRole::VerifyEmail`, and the setters throw.
  virtual bool setEmail(const User& user, const std::string& address);
  virtual std::string email(const User& user) const;
  virtual void setUnverifiedEmail(const User& user, const std::string& address);
  virtual std::string unverifiedEmail(const User& user) const;
  virtual User findWithEmail(const std::string& address) const;
  virtual void setEmailToken(const User& user, const Token& token, EmailTokenRole role);
  virtual Token emailToken(const User& user) const;
  virtual EmailTokenRole emailTokenRole(const User& user) const;
  virtual User findWithEmailToken(const std::string& hash) const;

  /// Stores a remember-me token (its hash and expiry). Default: throws (no tokens).
  virtual void addAuthToken(const User& user, const Token& token);

  /// Removes the account's token with this hash. Default: throws (no tokens).
  virtual void removeAuthToken(const User& user, const std::string& hash);

  /// The account holding an unexpired token with this hash, or an invalid `User`.
  /// Default: always an invalid `User`.
  virtual User findWithAuthToken(const std::string& hash) const;

  /// Seconds that a replaced remember-me token keeps working (see `updateAuthToken`).
  static constexpr int kReplacedAuthTokenGrace = 60;

  /// Replaces the account's unexpired token `oldHash` by a new one, `newHash`, that expires
  /// when `oldHash` was to expire before it was first replaced, and returns the seconds the
  /// new one stays valid: 0, adding no token, when `oldHash` has expired or does not exist.
  ///
  /// `oldHash` keeps working for `kReplacedAuthTokenGrace` seconds more (never past its own
  /// expiry), and each use of it meanwhile gets a new token of its own: the pages of a browser
  /// that load at the same moment all send the token it holds, and those that come after the
  /// first must be logged in too. Sessions of several processes may replace one token at once,
  /// and each must succeed. Default: 0.
  virtual int updateAuthToken(const User& user, const std::string& oldHash,
                              const std::string& newHash);

  /// Login-attempt records for throttling (`PasswordService::setAttemptThrottlingEnabled`).
  /// Defaults: the getters return 0 and a null time, the setters throw (so throttling on a
  /// database that cannot record attempts fails loudly).
  virtual void setFailedLoginAttempts(const User& user, int count);
  virtual int failedLoginAttempts(const User& user) const;
  virtual void setLastLoginAttempt(const User& user, const WDateTime& time);
  virtual WDateTime lastLoginAttempt(const User& user) const;

  /// The operations of a site that is itself an identity provider (OpenID Connect): claims
  /// about its users, the tokens it issues, its registered clients. This toolkit's sites are
  /// not providers, so the defaults describe a database without provider data:
  /// `idpJsonClaim` returns the JSON text "null"; lookups return invalid handles, empty
  /// strings, a null time, an empty set, false and `ClientSecretMethod::HttpAuthorizationBasic`;
  /// `idpVerifySecret` verifies nothing; the operations that add or remove throw.
  virtual std::string idpJsonClaim(const User& user, const std::string& claim) const;
  virtual IssuedToken idpTokenAdd(const std::string& value, const WDateTime& expirationTime,
                                  const std::string& purpose, const std::string& scope,
                                  const std::string& redirectUri, const User& user,
                                  const OAuthClient& client);
  virtual void idpTokenRemove(const IssuedToken& token);
  virtual IssuedToken idpTokenFindWithValue(const std::string& purpose,
                                            const std::string& value) const;
  virtual WDateTime idpTokenGetExpirationTime(const IssuedToken& token) const;
  virtual std::string idpTokenGetValue(const IssuedToken& token) const;
  virtual std::string idpTokenGetPurpose(const IssuedToken& token) const;
  virtual std::string idpTokenGetScope(const IssuedToken& token) const;
  virtual std::string idpTokenGetRedirectUri(const IssuedToken& token) const;
  virtual User idpTokenGetUser(const IssuedToken& token) const;
  virtual OAuthClient idpTokenGetAuthClient(const IssuedToken& token) const;
  virtual OAuthClient idpClientFindWithId(const std::string& clientId) const;
  virtual std::string idpClientSecret(const OAuthClient& client) const;
  virtual bool idpVerifySecret(const OAuthClient& client, const std::string& secret) const;
  virtual std::set<std::string> idpClientRedirectUris(const OAuthClient& client) const;
  virtual std::string idpClientId(const OAuthClient& client) const;
  virtual bool idpClientConfidential(const OAuthClient& client) const;
  virtual ClientSecretMethod idpClientAuthMethod(const OAuthClient& client) const;
  virtual OAuthClient idpClientAdd(const std::string& clientId, bool confidential,
                                   const std::set<std::string>& redirectUris,
                                   ClientSecretMethod authMethod, const std::string& secret);

protected:
  AbstractUserDatabase() = default;
  AbstractUserDatabase(const AbstractUserDatabase&) = delete;
  AbstractUserDatabase& operator=(const AbstractUserDatabase&) = delete;
};

} // namespace Wt::Auth

#ifndef BLOG_MODEL_AUTH_TOKENS_H
#define BLOG_MODEL_AUTH_TOKENS_H

#include <Wt/Dbo/Session.h>
#include <Wt/Dbo/ptr.h>
#include <Wt/WDateTime.h>

#include <string>

class User;

/// The remember-me tokens of one account in the `token` table.
///
/// The pages of one browser that load at the same moment use the same token, in sessions of
/// several processes at once. So tokens are changed by statements that test the rows as they
/// are when they run, never through loaded `Token` objects (whose optimistic locking lets one
/// of those sessions through and fails the others), and the account's own row is left alone.
/// Each operation also drops the account's expired tokens, so that they do not pile up.
///
/// Each operation runs in its own transaction of the session (nested in the caller's when
/// there is one); the session must outlive this object. Database errors propagate.
class AuthTokens {
public:
  /// The most tokens an account may hold before a new one is added.
  static constexpr long long kMaxBeforeAdd = 50;

  /// The tokens of `user`, a stored account of `session`.
  AuthTokens(Wt::Dbo::Session& session, Wt::Dbo::ptr<User> user);

  /// Stores a token's hash and expiry. Throws std::runtime_error "Token hash collision" when
  /// the hash is stored already (for any account). An account that still holds more than
  /// `kMaxBeforeAdd` unexpired tokens first gives up the one that expires first, so it never
  /// holds more than 51 and its newest login is always kept.
  void add(const std::string& hash, const Wt::WDateTime& expires);

  /// Removes the token with this hash; none such changes nothing.
  void remove(const std::string& hash);

  /// Replaces the unexpired token `oldHash` by `newHash` (added as `add` does) as
  /// `Wt::Auth::AbstractUserDatabase::updateAuthToken` describes: the new one expires when the
  /// old one was to before it was first replaced, and the old one keeps working for the grace
  /// of `kReplacedAuthTokenGrace` seconds, never past its expiry. Returns the seconds the new
  /// one is valid; 0, adding no token, when `oldHash` is not an unexpired token of the
  /// account.
  int replace(const std::string& oldHash, const std::string& newHash);

private:
  Wt::Dbo::Session& session_;
  Wt::Dbo::ptr<User> user_;

  void removeExpired(const Wt::WDateTime& now);
  void insert(const std::string& hash, const Wt::WDateTime& expires);
};

#endif

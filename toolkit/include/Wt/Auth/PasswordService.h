#pragma once

#include <Wt/Auth/AbstractPasswordService.h>
#include <Wt/Auth/PasswordHash.h>

#include <memory>

namespace Wt::Auth {

/// Password checking with hashes, throttling and strength validation.
///
/// Set up once, before the server serves (`setVerifier`, `setAttemptThrottlingEnabled`,
/// `setStrengthValidator`); afterwards only read, from any thread. Keeps the auth service by
/// reference: it must outlive this object.
///
/// Throttling is enforced here, on the server, from what the user database records
/// (`failedLoginAttempts`, `lastLoginAttempt`): after `kFreeAttempts` consecutive failures,
/// each further attempt must wait `getPasswordThrottle(failures)` seconds after the last one:
/// 1, 5, 10, 25 seconds, then doubling, at most `kMaxThrottle` (15 minutes). An attempt made
/// while a delay runs is refused without the password being looked at and is not recorded
/// (so nobody can keep an account's owner out by trying on). A right password resets the
/// count.
class PasswordService : public AbstractPasswordService {
public:
  /// Hashes new passwords and checks given ones against stored hashes.
  class AbstractVerifier {
  public:
    virtual ~AbstractVerifier() = default;

    /// True when `hash` should be replaced by a fresh hash of the same password (it was made
    /// by an older function). Called after a successful verification.
    virtual bool needsUpdate(const PasswordHash& hash) const = 0;

    /// A new hash of `password`, with a new salt.
    virtual PasswordHash hashPassword(const WString& password) const = 0;

    /// True when `password` is the one `hash` was made from. An empty hash verifies nothing.
    virtual bool verify(const WString& password, const PasswordHash& hash) const = 0;
  };

  /// Consecutive failures that cost no delay.
  static constexpr int kFreeAttempts = 3;

  /// The longest delay between attempts, in seconds.
  static constexpr int kMaxThrottle = 15 * 60;

  /// A service without a verifier (set one before checking passwords), without throttling and
  /// without a strength validator.
  explicit PasswordService(const AuthService& baseAuth);
  ~PasswordService() override;

  PasswordService(const PasswordService&) = delete;
  PasswordService& operator=(const PasswordService&) = delete;

  const AuthService& baseAuth() const override { return baseAuth_; }

  /// Takes ownership of the verifier (usually a `PasswordVerifier`).
  void setVerifier(std::unique_ptr<AbstractVerifier> verifier);

  /// The verifier, or null when none is set.
  AbstractVerifier* verifier() const { return verifier_.get(); }

  void setAttemptThrottlingEnabled(bool enabled) { attemptThrottling_ = enabled; }
  bool attemptThrottlingEnabled() const override { return attemptThrottling_; }

  /// Takes ownership of the validator; null accepts any password.
  void setStrengthValidator(std::unique_ptr<AbstractStrengthValidator> validator);
  const AbstractStrengthValidator* strengthValidator() const override { return validator_.get(); }

  /// The delay in seconds that `failedAttempts` consecutive failures impose (see the class
  /// description).
  virtual int getPasswordThrottle(int failedAttempts) const;

  /// Seconds left before `user` may try again: the throttle of the recorded failures minus the
  /// time since the last attempt; 0 without throttling or when no attempt is recorded.
  int delayForNextAttempt(const User& user) const override;

  /// In one transaction of the user's database: refuses with `LoginThrottling` while a delay
  /// runs; otherwise verifies, records the attempt (with throttling on), and on success
  /// rehashes a password whose hash `needsUpdate`. Throws std::logic_error without a
  /// verifier, and what the database throws.
  PasswordResult verifyPassword(const User& user, const WString& password) const override;

  /// Stores a new hash of `password` made by the verifier. Throws std::logic_error without a
  /// verifier, and what the database throws. Does not judge the password's strength.
  void updatePassword(const User& user, const WString& password) const override;

private:
  const AbstractVerifier& requireVerifier() const;

  const AuthService& baseAuth_;
  std::unique_ptr<AbstractVerifier> verifier_;
  std::unique_ptr<AbstractStrengthValidator> validator_;
  bool attemptThrottling_ = false;
};

} // namespace Wt::Auth

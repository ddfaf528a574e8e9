#pragma once

#include <Wt/Auth/User.h>
#include <Wt/WString.h>

#include <string>

namespace Wt::Auth {

class AuthService;

/// The outcome of checking a password.
enum class PasswordResult {
  PasswordInvalid = 0, ///< Wrong password (the failure was recorded).
  LoginThrottling = 1, ///< Too many recent failures: refused without looking at the password.
  PasswordValid = 2    ///< Right password.
};

/// What an application needs from a password service: checking passwords (with throttling),
/// storing new ones, judging their strength. Implementations are configured before the
/// server serves and then only read: their const members may be called from any thread.
class AbstractPasswordService {
public:
  /// How good a proposed password is. A plain copyable value.
  class StrengthValidatorResult {
  public:
    /// `message` explains a refusal (a localized `Wt.Auth.*` string) or is empty.
    /// `strength` runs from 0 (refused) to 5.
    StrengthValidatorResult(bool valid, const WString& message, int strength)
        : valid_(valid), message_(message), strength_(strength)
    {
    }

    bool isValid() const { return valid_; }
    const WString& message() const { return message_; }
    int strength() const { return strength_; }

  private:
    bool valid_;
    WString message_;
    int strength_;
  };

  /// Judges proposed passwords; see `PasswordStrengthValidator`.
  class AbstractStrengthValidator {
  public:
    virtual ~AbstractStrengthValidator() = default;

    /// Judges `password` for the account `loginName` with e-mail address `email` (either may
    /// be empty when not known yet).
    virtual StrengthValidatorResult evaluateStrength(const WString& password,
                                                     const WString& loginName,
                                                     const std::string& email) const = 0;
  };

  virtual ~AbstractPasswordService() = default;

  /// The authentication service this password service belongs to.
  virtual const AuthService& baseAuth() const = 0;

  /// Whether failed attempts slow down further attempts (see `PasswordService`).
  virtual bool attemptThrottlingEnabled() const = 0;

  /// The strength validator, or null when any password is accepted.
  virtual const AbstractStrengthValidator* strengthValidator() const = 0;

  /// Seconds before `user` may try a password again; 0 when now.
  virtual int delayForNextAttempt(const User& user) const = 0;

  /// Checks `password` for `user` and records the attempt.
  virtual PasswordResult verifyPassword(const User& user, const WString& password) const = 0;

  /// Hashes `password` and stores it as the account's new password.
  virtual void updatePassword(const User& user, const WString& password) const = 0;
};

} // namespace Wt::Auth

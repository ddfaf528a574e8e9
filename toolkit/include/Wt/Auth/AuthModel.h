#pragma once

#include <Wt/Auth/FormBaseModel.h>

#include <string>

namespace Wt::Auth {

/// The model of the login form: login name, password and remember-me.
///
/// The password is checked by the password service when the password field is validated
/// (so each validation is one recorded attempt, throttled by the service). An unknown login
/// name and a wrong password get the same message, so the form does not tell which names
/// exist. While the service throttles the account the message says how many seconds to wait.
///
/// Remember-me: with the auth service's tokens enabled, a successful login with the box
/// checked creates a token (`AuthService::createAuthToken`; the database keeps its hash) and
/// sets the service's cookie to its secret (`HttpOnly`, `SameSite=Lax`, `Secure` over TLS,
/// path "/", max-age the token's validity). With the service's session tokens enabled as
/// well, a login without the box gets the same kind of token in the session-token cookie,
/// which has no max-age (the browser keeps it until it closes). `processAuthToken()` logs in
/// by either cookie later, rotating the token and renewing that cookie as it was; logging out
/// removes the token and both cookies.
///
/// Needs `WApplication::instance()` for the cookies. The model observes the services and the
/// user database (see `FormBaseModel`). Used by its session's thread only; the user
/// database's exceptions propagate.
class AuthModel : public FormBaseModel {
public:
  /// The password ("password").
  static constexpr Field PasswordField = "password";
  /// Whether to stay logged in on this browser ("remember-me"; a bool value).
  static constexpr Field RememberMeField = "remember-me";

  AuthModel(const AuthService& baseAuth, AbstractUserDatabase& users);

  /// Empties the fields (the remember-me box unchecked) and forgets the validated account.
  void reset() override;

  /// The remember-me field only with the service's tokens; the password field only with a
  /// password service.
  bool isVisible(Field field) const override;

  /// The login name must not be empty (surrounding white space ignored); the password must
  /// verify for the account of that name. Remember-me is always valid.
  bool validateField(Field field) override;
  bool validate() override;

  /// The account found by the last successful validation of the password (invalid before).
  const User& validatedUser() const { return user_; }

  /// Seconds the account of the last validation must wait before its next attempt.
  int throttlingDelay() const { return throttlingDelay_; }

  /// Logs the validated account in (`LoginState::Strong`) and sets the remember-me cookie
  /// (remember-me checked) or the session-token cookie (not checked, with session tokens
  /// enabled); then resets the form. False (nothing done) when the form is not valid.
  bool login(Login& login);

  /// Forgets this browser's token and logs out.
  void logout(Login& login);

  /// The account whose token the browser's remember-me cookie (first) or session-token cookie
  /// holds, after rotating the token and renewing that cookie; invalid when the cookie is
  /// unknown or expired (the cookie is left as it is: another page of the browser may have
  /// just replaced it), when there is none or when tokens are disabled.
  User processAuthToken();

  /// Creates a remember-me token for `user` and sets the remember-me cookie to it.
  void setRememberMeCookie(const User& user);

  /// Creates a token for `user` and sets the session-token cookie to it (no max-age).
  void setSessionCookie(const User& user);

  /// Removes this browser's remember-me and session-token cookies and, when this session set
  /// or accepted one of them, the token's hash from `user`'s account (an invalid user: only
  /// the cookies).
  void forgetLogin(const User& user);

private:
  User user_;
  int throttlingDelay_ = 0;
  std::string token_; // the secret of the cookie set or accepted last; empty when none

  void setTokenCookie(const std::string& name, int maxAge, const std::string& other);
};

} // namespace Wt::Auth

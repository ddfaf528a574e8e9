#pragma once

#include <Wt/Auth/User.h>
#include <Wt/WSignal.h>

namespace Wt::Auth {

/// How far a session trusts who its visitor is.
enum class LoginState {
  Disabled = 0,  ///< Identified, but the account is disabled: not logged in.
  LoggedOut = 1, ///< Nobody.
  Weak = 2,      ///< Logged in by a remember-me token.
  Strong = 3     ///< Logged in by a password or an identity provider.
};

/// The login of one session: who is logged in and how. Views listen to `changed()` to follow
/// logins and logouts. Belongs to one session and is used by its thread only; it observes the
/// `User` (whose database must outlive it).
class Login {
public:
  Login() = default;
  Login(const Login&) = delete;
  Login& operator=(const Login&) = delete;

  /// Logs `user` in with `state`. An invalid user or `LoggedOut` logs out; an account whose
  /// status is `AccountStatus::Disabled` gets the state `Disabled`. Emits `changed()` when the
  /// user or the state differs from before. Throws what the user database throws.
  void login(const User& user, LoginState state = LoginState::Strong);

  /// Logs out; emits `changed()` when somebody was logged in (or disabled).
  void logout();

  LoginState state() const { return state_; }

  /// True when a user is logged in (weakly or strongly; not when disabled).
  bool loggedIn() const { return user_.isValid() && state_ != LoginState::Disabled; }

  /// The logged-in (or disabled) user; invalid when logged out.
  const User& user() const { return user_; }

  /// Emitted after every change of the user or the state.
  Signal<>& changed() { return changed_; }

private:
  User user_;
  LoginState state_ = LoginState::LoggedOut;
  Signal<> changed_;
};

} // namespace Wt::Auth

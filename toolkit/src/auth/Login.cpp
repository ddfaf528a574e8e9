/*
 * Holds the current user and login state, and emits changed_ only when one of them really changes.
 */
#include "Wt/Auth/Login.h"

namespace Wt::Auth {

void Login::login(const User& user, LoginState state)
{
  if (!user.isValid() || state == LoginState::LoggedOut) {
    logout();
    return;
  }
  // A disabled account overrides whichever logged-in state was asked for.
  if (state != LoginState::Disabled && user.status() == AccountStatus::Disabled)
    state = LoginState::Disabled;
  if (user == user_ && state == state_)
    return;
  // Both fields are set before the signal, so listeners see the new state.
  user_ = user;
  state_ = state;
  changed_.emit();
}

void Login::logout()
{
  if (!user_.isValid())
    return;
  user_ = User();
  state_ = LoginState::LoggedOut;
  changed_.emit();
}

} // namespace Wt::Auth

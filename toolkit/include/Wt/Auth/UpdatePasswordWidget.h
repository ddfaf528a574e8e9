#pragma once

#include <Wt/Auth/User.h>
#include <Wt/WSignal.h>
#include <Wt/WTemplate.h>

#include <memory>

namespace Wt::Auth {

class Login;
class RegistrationModel;

/// The password change form ("Wt.Auth.template.update-password": password (the current one,
/// when prompted), choose-password and repeat-password with their "-info" messages,
/// ok-button, cancel-button).
///
/// The current password is checked by the registration model's password service, as a
/// recorded and throttled attempt; the new one is judged like a registration's (the login
/// name is the account's, for the strength check) and stored hashed.
///
/// The form changes the password only while `login` has `user` logged in: a page may still
/// send the form's events after a logout (or another user's login), and such a submit changes
/// nothing.
///
/// Owns the model; observes `user`, whose database must outlive the widget, and `login`,
/// which must outlive it too. `updated` and `canceled` are emitted last in their handlers, so
/// a slot may destroy the widget. Used by its session's thread only.
class UpdatePasswordWidget : public WTemplate {
public:
  /// `registrationModel` needs a password service (`addPasswordAuth`).
  UpdatePasswordWidget(const User& user, std::unique_ptr<RegistrationModel> registrationModel,
                       bool promptPassword, const Login& login);
  ~UpdatePasswordWidget() override;

  /// The new password is stored.
  Signal<>& updated() { return updated_; }
  Signal<>& canceled() { return canceled_; }

private:
  User user_;
  const Login& login_;
  std::unique_ptr<RegistrationModel> model_;
  bool promptPassword_;
  Signal<> updated_;
  Signal<> canceled_;

  bool checkCurrentPassword();
  void submit();
};

} // namespace Wt::Auth

#pragma once

#include <Wt/Auth/FormBaseModel.h>

namespace Wt::Auth {

/// The model of the registration form (and, with the login-name field hidden, of a password
/// change): login name, new password and its repetition.
///
/// The login name is taken without surrounding white space; it must not be empty and no
/// account may have it. The password is judged by the password service's strength validator,
/// whose message is shown for valid and refused passwords alike; the repetition must equal
/// it. Needs a password service (`addPasswordAuth`) to register or judge passwords.
///
/// Observes the services and the user database (see `FormBaseModel`); used by its session's
/// thread only; the user database's exceptions propagate.
class RegistrationModel : public FormBaseModel {
public:
  /// The new password ("choose-password").
  static constexpr Field ChoosePasswordField = "choose-password";
  /// The new password again ("repeat-password").
  static constexpr Field RepeatPasswordField = "repeat-password";

  RegistrationModel(const AuthService& baseAuth, AbstractUserDatabase& users);

  bool validateField(Field field) override;

  /// The login name without surrounding white space.
  WString loginName() const;

  /// Creates the account in one transaction of the user database: a new account with the
  /// login name and a hash of the chosen password. Returns an invalid user, and marks the
  /// login name as taken, when another account got the name since it was validated, also when
  /// that happened during the transaction and the database refused the second name (the
  /// user database is expected to keep names unique). Throws std::logic_error when the form
  /// is not valid or there is no password service; other errors of the user database
  /// propagate.
  User doRegister();

  /// Hashes and stores the chosen password as `user`'s new password. Throws std::logic_error
  /// when the password fields are not valid or there is no password service.
  void updatePassword(const User& user);

private:
  void markLoginNameTaken();
};

} // namespace Wt::Auth

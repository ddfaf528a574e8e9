/*
 * Holds the rules of a registration form and creates the account. Fields are judged one by one
 * through validateField(), and doRegister() accepts the form only once the visible ones have
 * passed. Because another visitor may take the name between those two steps, doRegister() looks it
 * up again inside a transaction. updatePassword() reuses the two password fields for an account
 * that already exists.
 */
#include "Wt/Auth/RegistrationModel.h"

#include "Wt/Auth/AbstractPasswordService.h"
#include "Wt/Auth/AbstractUserDatabase.h"
#include "Wt/Auth/Identity.h"

#include "auth/ui/LoginName.h"

#include <stdexcept>

namespace Wt::Auth {

RegistrationModel::RegistrationModel(const AuthService& baseAuth, AbstractUserDatabase& users)
    : FormBaseModel(baseAuth, users)
{
  addField(LoginNameField);
  addField(ChoosePasswordField);
  addField(RepeatPasswordField);
}

// The name check, the strength check and the stored identity use this trimmed form, so " ann " and
// "ann" are one name.
WString RegistrationModel::loginName() const
{
  return detail::trimmedLoginName(valueText(LoginNameField));
}

// Records the verdict on the field as well as returning it, so a view can show the message
// afterwards.
bool RegistrationModel::validateField(Field field)
{
  // Compares the text of the names; comparing Field values directly would compare pointers.
  const std::string_view name(field);
  if (name == LoginNameField) {
    const WString login = loginName();
    if (login.empty()) {
      setValidation(field, WValidationResult(ValidationState::InvalidEmpty,
                                             WString::tr("Wt.Auth.user-name-empty")));
      return false;
    }
    if (users().findWithIdentity(Identity::LoginName, login).isValid()) {
      markLoginNameTaken();
      return false;
    }
    setValid(field);
    return true;
  }
  if (name == ChoosePasswordField) {
    const WString password = valueText(ChoosePasswordField);
    if (password.empty()) {
      setValidation(field, WValidationResult(ValidationState::InvalidEmpty,
                                             WString::tr("Wt.Auth.password-empty")));
      return false;
    }
    // Without a password service or a strength validator, a password that is not empty is
    // accepted.
    const auto* validator = passwordAuth() ? passwordAuth()->strengthValidator() : nullptr;
    if (!validator) {
      setValid(field);
      return true;
    }
    // The login name goes along so that the validator can weigh the password against it.
    const auto result = validator->evaluateStrength(password, loginName(), "");
    setValidation(field, WValidationResult(result.isValid() ? ValidationState::Valid
                                                            : ValidationState::Invalid,
                                           result.message()));
    return result.isValid();
  }
  if (name == RepeatPasswordField) {
    // Compares the raw texts: passwords are not trimmed, so a trailing blank in one of them is a
    // mismatch.
    if (valueText(RepeatPasswordField) != valueText(ChoosePasswordField)) {
      setValidation(field, WValidationResult(ValidationState::Invalid,
                                             WString::tr("Wt.Auth.passwords-dont-match")));
      return false;
    }
    setValid(field);
    return true;
  }
  return FormBaseModel::validateField(field);
}

// Returns an invalid User if the name is taken, with the reason recorded on the login name field.
// Calling it without a password service or before a successful validation throws std::logic_error.
User RegistrationModel::doRegister()
{
  if (!passwordAuth())
    throw std::logic_error("RegistrationModel: no password service (call addPasswordAuth first)");
  if (!valid())
    throw std::logic_error("RegistrationModel: register only a validated form");
  const WString login = loginName();
  try {
    // The database may return no transaction, hence the null checks below. The object is declared
    // inside the try block, so it is already destroyed when the handler looks the name up again.
    const std::unique_ptr<AbstractUserDatabase::Transaction> transaction =
        users().startTransaction();
    if (users().findWithIdentity(Identity::LoginName, login).isValid()) {
      if (transaction)
        transaction->rollback();
      markLoginNameTaken();
      return User();
    }
    // Account, identity and password belong to one transaction, so a failure midway leaves no
    // account without a password where the database supports transactions.
    User user = users().registerNew();
    user.addIdentity(Identity::LoginName, login);
    passwordAuth()->updatePassword(user, valueText(ChoosePasswordField));
    if (transaction)
      transaction->commit();
    return user;
  } catch (const std::exception&) {
    // Two registrations of one name at the same moment both pass the check; the database,
    // which keeps names unique, refuses the second. Its visitor is told as if the check had
    // seen the first; any other failure goes on.
    if (!users().findWithIdentity(Identity::LoginName, login).isValid())
      throw;
  }
  // Reached only from the handler, when the name turned out to exist after the failure.
  markLoginNameTaken();
  return User();
}

void RegistrationModel::markLoginNameTaken()
{
  setValidation(LoginNameField, WValidationResult(ValidationState::Invalid,
                                                  WString::tr("Wt.Auth.user-name-exists")));
}

// Checks the two password fields alone rather than valid(), so the state of the login name field
// does not matter here.
void RegistrationModel::updatePassword(const User& user)
{
  if (!passwordAuth())
    throw std::logic_error("RegistrationModel: no password service (call addPasswordAuth first)");
  for (Field field : {ChoosePasswordField, RepeatPasswordField})
    if (!isValidated(field) || validation(field).state() != ValidationState::Valid)
      throw std::logic_error("RegistrationModel: update only a validated password");
  passwordAuth()->updatePassword(user, valueText(ChoosePasswordField));
}

} // namespace Wt::Auth

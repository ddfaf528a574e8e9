/*
 * Holds what the authentication forms share: the services, the user database and small helpers for
 * labels, validation and login. The password and OAuth services are kept as plain pointers and
 * must outlive the model.
 */
#include "Wt/Auth/FormBaseModel.h"

#include "Wt/Auth/AbstractUserDatabase.h"
#include "Wt/Auth/AuthService.h"

namespace Wt::Auth {

FormBaseModel::FormBaseModel(const AuthService& baseAuth, AbstractUserDatabase& users)
    : baseAuth_(baseAuth), users_(users)
{
}

void FormBaseModel::addPasswordAuth(const AbstractPasswordService* auth)
{
  passwordAuth_ = auth;
}

void FormBaseModel::addOAuth(const OAuthService* auth)
{
  // Null services are dropped here, so AuthWidget can dereference the list's entries without a
  // test.
  if (auth)
    oAuth_.push_back(auth);
}

void FormBaseModel::addOAuth(const std::vector<const OAuthService*>& auth)
{
  for (const OAuthService* service : auth)
    addOAuth(service);
}

WString FormBaseModel::label(Field field) const
{
  return WString::tr(std::string("Wt.Auth.") + field);
}

bool FormBaseModel::loginUser(Login& login, User& user, LoginState state)
{
  login.login(user, state);
  // The answer is read back from the Login object, which may not have accepted the account.
  return login.loggedIn();
}

void FormBaseModel::setValid(Field field, const WString& message)
{
  setValidation(field, WValidationResult(ValidationState::Valid, message));
}

} // namespace Wt::Auth

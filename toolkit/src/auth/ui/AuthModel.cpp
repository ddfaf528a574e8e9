#include "Wt/Auth/AuthModel.h"

#include "Wt/Auth/AbstractPasswordService.h"
#include "Wt/Auth/AbstractUserDatabase.h"
#include "Wt/Auth/AuthService.h"
#include "Wt/Auth/Identity.h"
#include "Wt/WApplication.h"
#include "Wt/WEnvironment.h"

#include "auth/ui/LoginName.h"

namespace Wt::Auth {

namespace {

constexpr const char* kCookiePath = "/";

bool isChecked(const cpp17::any& value)
{
  const bool* checked = cpp17::any_cast<bool>(&value);
  return checked && *checked;
}

WApplication& application()
{
  WApplication* app = WApplication::instance();
  if (!app)
    throw std::logic_error("AuthModel: remember-me cookies need a running application");
  return *app;
}

} // namespace

AuthModel::AuthModel(const AuthService& baseAuth, AbstractUserDatabase& users)
    : FormBaseModel(baseAuth, users)
{
  addField(LoginNameField);
  addField(PasswordField);
  addField(RememberMeField);
  reset();
}

void AuthModel::reset()
{
  FormBaseModel::reset();
  setValue(RememberMeField, false);
  user_ = User();
  throttlingDelay_ = 0;
}

bool AuthModel::isVisible(Field field) const
{
  if (std::string_view(field) == RememberMeField)
    return baseAuth()->authTokensEnabled();
  if (std::string_view(field) == PasswordField)
    return passwordAuth() != nullptr;
  return FormBaseModel::isVisible(field);
}

bool AuthModel::validateField(Field field)
{
  const std::string_view name(field);
  if (name == LoginNameField) {
    if (detail::trimmedLoginName(valueText(LoginNameField)).empty()) {
      setValidation(field, WValidationResult(ValidationState::InvalidEmpty,
                                             WString::tr("Wt.Auth.user-name-empty")));
      return false;
    }
    setValid(field);
    return true;
  }
  if (name == PasswordField) {
    user_ = User();
    throttlingDelay_ = 0;
    if (!passwordAuth())
      throw std::logic_error("AuthModel: no password service (call addPasswordAuth first)");
    const User user = users().findWithIdentity(Identity::LoginName,
                                               detail::trimmedLoginName(valueText(LoginNameField)));
    if (!user.isValid()) {
      setValidation(field, WValidationResult(ValidationState::Invalid,
                                             WString::tr("Wt.Auth.password-invalid")));
      return false;
    }
    const PasswordResult result = passwordAuth()->verifyPassword(user, valueText(PasswordField));
    if (result == PasswordResult::PasswordValid) {
      user_ = user;
      setValid(field);
      return true;
    }
    throttlingDelay_ = passwordAuth()->delayForNextAttempt(user);
    WString message;
    if (result == PasswordResult::LoginThrottling)
      message = WString::tr("Wt.Auth.password-throttled").arg(throttlingDelay_);
    else if (throttlingDelay_ > 0)
      message = WString::tr("Wt.Auth.password-invalid-throttled").arg(throttlingDelay_);
    else
      message = WString::tr("Wt.Auth.password-invalid");
    setValidation(field, WValidationResult(ValidationState::Invalid, message));
    return false;
  }
  return FormBaseModel::validateField(field);
}

bool AuthModel::validate()
{
  setValid(RememberMeField);
  if (!validateField(LoginNameField)) {
    setValidation(PasswordField, WValidationResult(ValidationState::Invalid));
    return false;
  }
  return validateField(PasswordField);
}

bool AuthModel::login(Login& login)
{
  if (!valid() || !user_.isValid())
    return false;
  User user = user_;
  const bool remember = isVisible(RememberMeField) && isChecked(value(RememberMeField));
  reset();
  if (!loginUser(login, user, LoginState::Strong))
    return false;
  if (remember)
    setRememberMeCookie(user);
  return true;
}

void AuthModel::logout(Login& login)
{
  forgetRememberMe(login.user());
  login.logout();
}

User AuthModel::processAuthToken()
{
  if (!baseAuth()->authTokensEnabled())
    return User();
  WApplication& app = application();
  const std::string* cookie = app.environment().getCookie(baseAuth()->authTokenCookieName());
  if (!cookie)
    return User();
  const AuthTokenResult result = baseAuth()->processAuthToken(*cookie, users());
  if (result.state() != AuthTokenState::Valid) {
    app.removeCookie(baseAuth()->authTokenCookieName(), baseAuth()->authTokenCookieDomain(),
                     kCookiePath);
    return User();
  }
  token_ = result.newToken();
  app.setCookie(baseAuth()->authTokenCookieName(), token_, result.newTokenValidity(),
                baseAuth()->authTokenCookieDomain(), kCookiePath,
                app.environment().urlScheme() == "https");
  return result.user();
}

void AuthModel::setRememberMeCookie(const User& user)
{
  WApplication& app = application();
  token_ = baseAuth()->createAuthToken(user);
  app.setCookie(baseAuth()->authTokenCookieName(), token_, baseAuth()->authTokenValidity() * 60,
                baseAuth()->authTokenCookieDomain(), kCookiePath,
                app.environment().urlScheme() == "https");
}

void AuthModel::forgetRememberMe(const User& user)
{
  if (!baseAuth()->authTokensEnabled())
    return;
  if (!token_.empty() && user.isValid())
    user.removeAuthToken(baseAuth()->tokenHashFunction().compute(token_, ""));
  token_.clear();
  application().removeCookie(baseAuth()->authTokenCookieName(), baseAuth()->authTokenCookieDomain(),
                             kCookiePath);
}

} // namespace Wt::Auth

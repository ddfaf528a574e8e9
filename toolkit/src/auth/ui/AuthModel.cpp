/*
 * Backs the login form and the cookies that keep a browser logged in. validate() checks the login
 * name, then the password, and leaves the verified account in user_; login() uses up that account
 * and issues a remember-me or session cookie. processAuthToken() finds the account for such a
 * cookie, and forgetLogin() withdraws token and cookies again. token_ holds the token last issued
 * through this model, which the later removal needs.
 */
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
  // The pointer form of any_cast gives null for an empty value or another type, so an unset box
  // counts as unchecked instead of throwing.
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
  // login() resets as well, so a verified account serves for one login only.
  user_ = User();
  throttlingDelay_ = 0;
}

bool AuthModel::isVisible(Field field) const
{
  // Field is compared as text through string_view; comparing the raw pointers would depend on
  // where the literals are stored.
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
    // Drops the outcome of an earlier attempt first, so that a failure now cannot leave a
    // previously verified account for login() to use.
    user_ = User();
    throttlingDelay_ = 0;
    if (!passwordAuth())
      throw std::logic_error("AuthModel: no password service (call addPasswordAuth first)");
    const User user = users().findWithIdentity(Identity::LoginName,
                                               detail::trimmedLoginName(valueText(LoginNameField)));
    // An unknown name gets the same message as a wrong password, so the text does not tell the two
    // apart.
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
    // LoginThrottling gets the throttled message whatever the delay; another failure mentions the
    // wait only if the delay is above 0.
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
  // This method visits the fields by hand, so the box, which has nothing to check, must be marked
  // here.
  setValid(RememberMeField);
  if (!validateField(LoginNameField)) {
    // Without a login name the password service is not asked. The password is marked invalid with
    // no message, as the name field already carries one.
    setValidation(PasswordField, WValidationResult(ValidationState::Invalid));
    return false;
  }
  return validateField(PasswordField);
}

bool AuthModel::login(Login& login)
{
  // Needs a successful validate() beforehand, since that is what fills user_.
  if (!valid() || !user_.isValid())
    return false;
  // The account and the box are read before reset(), which clears both.
  User user = user_;
  const bool remember = isVisible(RememberMeField) && isChecked(value(RememberMeField));
  reset();
  if (!loginUser(login, user, LoginState::Strong))
    return false;
  if (remember)
    setRememberMeCookie(user);
  else if (baseAuth()->sessionTokensEnabled())
    setSessionCookie(user);
  return true;
}

void AuthModel::logout(Login& login)
{
  // Comes before login.logout(), while login.user() still names the account. If the logout then
  // makes AuthWidget call forgetLogin again, token_ is already empty and only the cookie removal
  // repeats.
  forgetLogin(login.user());
  login.logout();
}

User AuthModel::processAuthToken()
{
  const AuthService& auth = *baseAuth();
  if (!auth.authTokensEnabled())
    return User();
  WApplication& app = application();
  // The remember-me cookie is tried first and the session cookie second; the first valid token
  // decides the account.
  for (const bool remembered : {true, false}) {
    if (!remembered && !auth.sessionTokensEnabled())
      continue;
    const std::string& name =
        remembered ? auth.authTokenCookieName() : auth.sessionTokenCookieName();
    const std::string* cookie = app.environment().getCookie(name);
    if (!cookie)
      continue;
    // A token that is no longer valid leaves the cookie alone: it is most often one that a
    // page of the same browser, loaded at the same moment, has just replaced, and removing
    // the cookie here could arrive after that page's new token and log the browser out.
    const AuthTokenResult result = auth.processAuthToken(*cookie, users());
    if (result.state() != AuthTokenState::Valid)
      continue;
    // The new token must be in token_ before setTokenCookie, which sends that member. A remembered
    // login gets the new token's validity as max-age, a session login 0.
    token_ = result.newToken();
    if (remembered)
      setTokenCookie(name, result.newTokenValidity(), auth.sessionTokenCookieName());
    else
      setTokenCookie(name, 0, auth.authTokenCookieName());
    return result.user();
  }
  return User();
}

void AuthModel::setRememberMeCookie(const User& user)
{
  token_ = baseAuth()->createAuthToken(user);
  // A cookie's max-age is in seconds, hence the factor 60: a validity of 1440 becomes 86400, one
  // day.
  setTokenCookie(baseAuth()->authTokenCookieName(), baseAuth()->authTokenValidity() * 60,
                 baseAuth()->sessionTokenCookieName());
}

void AuthModel::setSessionCookie(const User& user)
{
  token_ = baseAuth()->createAuthToken(user);
  setTokenCookie(baseAuth()->sessionTokenCookieName(), 0, baseAuth()->authTokenCookieName());
}

// Sets cookie `name` to `token_` (max-age 0: until the browser closes) and, with session
// tokens in use, removes the cookie of the other kind: the browser holds one login token.
void AuthModel::setTokenCookie(const std::string& name, int maxAge, const std::string& other)
{
  WApplication& app = application();
  const std::string& domain = baseAuth()->authTokenCookieDomain();
  app.setCookie(name, token_, maxAge, domain, kCookiePath,
                app.environment().urlScheme() == "https");
  // If both kinds share one cookie name, the removal would delete the cookie just set.
  if (baseAuth()->sessionTokensEnabled() && other != name)
    app.removeCookie(other, domain, kCookiePath);
}

void AuthModel::forgetLogin(const User& user)
{
  if (!baseAuth()->authTokensEnabled())
    return;
  // The token is removed by its hash, computed with an empty salt. With no token known here, only
  // the cookies are removed.
  if (!token_.empty() && user.isValid())
    user.removeAuthToken(baseAuth()->tokenHashFunction().compute(token_, ""));
  token_.clear();
  WApplication& app = application();
  const std::string& domain = baseAuth()->authTokenCookieDomain();
  app.removeCookie(baseAuth()->authTokenCookieName(), domain, kCookiePath);
  if (baseAuth()->sessionTokensEnabled() &&
      baseAuth()->sessionTokenCookieName() != baseAuth()->authTokenCookieName())
    app.removeCookie(baseAuth()->sessionTokenCookieName(), domain, kCookiePath);
}

} // namespace Wt::Auth

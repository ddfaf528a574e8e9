#include "Wt/Auth/AuthWidget.h"

#include "Wt/Auth/AbstractPasswordService.h"
#include "Wt/Auth/AbstractUserDatabase.h"
#include "Wt/Auth/AuthModel.h"
#include "Wt/Auth/AuthService.h"
#include "Wt/Auth/Identity.h"
#include "Wt/Auth/Login.h"
#include "Wt/Auth/OAuthProcess.h"
#include "Wt/Auth/OAuthService.h"
#include "Wt/Auth/RegistrationModel.h"
#include "Wt/Auth/UpdatePasswordWidget.h"
#include "Wt/WApplication.h"
#include "Wt/WCheckBox.h"
#include "Wt/WContainerWidget.h"
#include "Wt/WDialog.h"
#include "Wt/WLineEdit.h"
#include "Wt/WPushButton.h"
#include "Wt/WText.h"

#include "auth/ui/FormFields.h"
#include "auth/ui/RegistrationView.h"

#include <stdexcept>

namespace Wt::Auth {

AuthWidget::AuthWidget(Login& login) : login_(login)
{
  addStyleClass("Wt-auth-login");
  login_.changed().connect(this, &AuthWidget::onLoginChange);
}

AuthWidget::~AuthWidget() = default;

// Takes ownership of the model. With a null one showView returns at once, so the view on screen
// stays as it was.
void AuthWidget::setModel(std::unique_ptr<AuthModel> model)
{
  model_ = std::move(model);
  showView();
}

void AuthWidget::setInternalBasePath(const std::string& basePath)
{
  basePath_ = basePath;
}

void AuthWidget::setRegistrationEnabled(bool enabled)
{
  registrationEnabled_ = enabled;
  // Only the login form has the register link, so the logged-in view needs no redraw. Redrawing
  // builds the form anew and loses text already typed.
  if (model_ && !login_.loggedIn())
    showView();
}

// Call it after setModel; without a model it does nothing. A login by token is Weak, as no
// password was entered for it.
void AuthWidget::processEnvironment()
{
  if (!model_)
    return;
  User user = model_->processAuthToken();
  if (user.isValid())
    model_->loginUser(login_, user, LoginState::Weak);
}

void AuthWidget::onLoginChange()
{
  // However the visitor logged out (this widget or the application), the browser must not
  // stay logged in by its cookie.
  if (model_ && shownUser_.isValid() && !login_.loggedIn())
    model_->forgetLogin(shownUser_);
  // A dialog was opened under the login that just ended (a password change for its user):
  // it must not stay usable under the next.
  closeDialog();
  showView();
}

void AuthWidget::showView()
{
  if (!model_)
    return;
  if (login_.loggedIn()) {
    // Kept so that onLoginChange can tell a logout from a form that was never logged in, and knows
    // whose token to remove.
    shownUser_ = login_.user();
    createLoggedInView();
  } else {
    shownUser_ = User();
    createLoginView();
  }
}

void AuthWidget::createLoginView()
{
  // Both views bind different widgets into the same template, so those of the previous view go
  // first.
  clear();
  setTemplateText(tr("Wt.Auth.template.login"));

  WLineEdit* name = detail::bindTextField(*this, AuthModel::LoginNameField, false);
  name->enterPressed().connect(this, &AuthWidget::attemptPasswordLogin);
  if (model_->isVisible(AuthModel::PasswordField)) {
    WLineEdit* password = detail::bindTextField(*this, AuthModel::PasswordField, true);
    password->enterPressed().connect(this, &AuthWidget::attemptPasswordLogin);
    auto* button = bindNew<WPushButton>("login", tr("Wt.Auth.login"));
    button->addStyleClass("btn-primary");
    button->clicked().connect(this, &AuthWidget::attemptPasswordLogin);
  } else {
    // The template's placeholders need a binding even when there is no password service, because
    // WTemplate shows an unbound name as a marker in the page.
    for (const char* unused : {"password", "password-info", "login"})
      bindEmpty(unused);
  }
  if (model_->isVisible(AuthModel::RememberMeField))
    bindNew<WCheckBox>(AuthModel::RememberMeField, tr("Wt.Auth.remember-me"));
  else
    bindEmpty(AuthModel::RememberMeField);
  bindEmpty("lost-password");
  if (registrationEnabled_) {
    auto* link = bindNew<WText>("register", tr("Wt.Auth.register"));
    link->setStyleClass("link");
    link->clicked().connect(this, &AuthWidget::registerNewUser);
  } else {
    bindEmpty("register");
  }

  auto* oauth = bindNew<WContainerWidget>("oauth");
  oauth->setInline(true);
  for (const OAuthService* service : model_->oAuth()) {
    auto* button = oauth->addNew<WPushButton>(service->description());
    button->addStyleClass("Wt-auth-oauth-" + service->name());
    // The handler captures the plain service pointer, so the service must live as long as the
    // button.
    button->clicked().connect([this, service] { startOAuth(service); });
  }
  auto* status = bindNew<WText>("status");
  status->addStyleClass("Wt-auth-status");
}

void AuthWidget::createLoggedInView()
{
  clear();
  setTemplateText(tr("Wt.Auth.template.logged-in"));
  // The login name is text a user chose; the plain format shows markup in it literally instead of
  // interpreting it.
  bindNew<WText>("user-name", login_.user().identity(Identity::LoginName), TextFormat::Plain);
  bindNew<WPushButton>("logout", tr("Wt.Auth.logout"))->clicked().connect([this] {
    model_->logout(login_);
  });
}

void AuthWidget::attemptPasswordLogin()
{
  if (!model_)
    return;
  detail::readTextField(*this, *model_, AuthModel::LoginNameField);
  detail::readTextField(*this, *model_, AuthModel::PasswordField);
  // When the box is hidden its name is bound empty, the cast gives null, and the model keeps the
  // value it had.
  if (auto* remember = dynamic_cast<WCheckBox*>(resolveWidget(AuthModel::RememberMeField)))
    model_->setValue(AuthModel::RememberMeField, remember->isChecked());

  if (model_->validate()) {
    // Logging in replaces this view; nothing of it may be touched afterwards.
    model_->login(login_);
    return;
  }
  detail::showValidation(*this, *model_, AuthModel::LoginNameField);
  // After a failure the password has to be typed again, while the login name stays in its field.
  if (WLineEdit* password = detail::textField(*this, AuthModel::PasswordField)) {
    password->setText(WString());
    password->setFocus();
  }
  // With an empty login name the password's result has no message, so the status line is cleared
  // and the hint stands beside the name field.
  displayStatus(model_->isValidated(AuthModel::PasswordField)
                    ? model_->validation(AuthModel::PasswordField).message()
                    : WString());
}

void AuthWidget::displayStatus(const WString& message)
{
  if (auto* status = dynamic_cast<WText*>(resolveWidget("status"))) {
    status->setText(message);
    status->toggleStyleClass("text-danger", !message.empty());
  }
}

void AuthWidget::registerNewUser()
{
  if (!model_)
    throw std::logic_error("AuthWidget: registerNewUser needs a model (call setModel first)");
  // Registration gets a model of its own, so its values and validation do not mix with the login
  // form's, while both work on the same services and user database.
  auto registration = std::make_unique<RegistrationModel>(*model_->baseAuth(), model_->users());
  registration->addPasswordAuth(model_->passwordAuth());

  auto dialog = std::make_unique<WDialog>(tr("Wt.Auth.registration-form"));
  auto* view = dialog->contents()->addNew<detail::RegistrationView>(std::move(registration));
  // The account is taken by value because keepLogin needs a modifiable User. A completed
  // registration logs the visitor in at once, with no second password prompt.
  view->registered().connect(this, [this](User user) {
    closeDialog();
    keepLogin(user, LoginState::Strong);
  });
  view->cancelled().connect(this, &AuthWidget::closeDialog);
  showDialog(std::move(dialog));
}

void AuthWidget::letUpdatePassword(const User& user, bool promptPassword)
{
  if (!model_)
    throw std::logic_error("AuthWidget: letUpdatePassword needs a model (call setModel first)");
  auto registration = std::make_unique<RegistrationModel>(*model_->baseAuth(), model_->users());
  registration->addPasswordAuth(model_->passwordAuth());

  auto dialog = std::make_unique<WDialog>(tr("Wt.Auth.update-password-form"));
  auto* view = dialog->contents()->addNew<UpdatePasswordWidget>(user, std::move(registration),
                                                                promptPassword, login_);
  view->updated().connect(this, &AuthWidget::closeDialog);
  view->canceled().connect(this, &AuthWidget::closeDialog);
  showDialog(std::move(dialog));
}

void AuthWidget::showDialog(std::unique_ptr<WDialog> dialog)
{
  // removeChild hands back ownership, and dropping its result destroys the earlier dialog.
  if (dialog_)
    removeChild(dialog_);
  dialog_ = addChild(std::move(dialog));
  dialog_->rejectWhenEscapePressed();
  dialog_->show();
}

// The dialog stays (hidden) until the next one replaces it or this widget goes: it is closed
// from inside its own event handlers, which must not see it destroyed.
void AuthWidget::closeDialog()
{
  if (dialog_)
    dialog_->hide();
}

void AuthWidget::startOAuth(const OAuthService* service)
{
  WApplication* app = WApplication::instance();
  // The result arrives in a posted task, which reaches the browser by server push.
  app->enableUpdates(true);
  // The process is kept for finishOAuth to pick up. If no authorization URL can be built, it is
  // dropped again and the status line reports the failure.
  oauthProcess_ = service->createProcess(service->authenticationScope());
  try {
    const std::string url = oauthProcess_->authorizationUrl(app->sessionId());
    // jsStringLiteral quotes and escapes the URL so that it stays one string argument of the
    // script.
    app->doJavaScript("window.open(" + WString::fromUTF8(url).jsStringLiteral() + ",'" +
                      service->name() + "','width=" + std::to_string(service->popupWidth()) +
                      ",height=" + std::to_string(service->popupHeight()) + "');");
  } catch (const OAuthProcess::Error&) {
    oauthProcess_.reset();
    displayStatus(tr("Wt.Auth.oauth-failed"));
  }
}

void AuthWidget::finishOAuth(const OAuthService& service, const std::string& state,
                             const std::string& code, const std::string& error)
{
  // Ignores a result that no pending process waits for, or one from a service other than the one
  // last started.
  if (!model_ || !oauthProcess_ || &oauthProcess_->service() != &service)
    return;
  // Moved into a local so that the process ends with this call on success and failure alike; a
  // repeated result then finds oauthProcess_ empty.
  const std::unique_ptr<OAuthProcess> process = std::move(oauthProcess_);
  Identity identity;
  try {
    identity = process->processRedirect(state, code, error);
  } catch (const OAuthProcess::Error&) {
    displayStatus(tr("Wt.Auth.oauth-failed"));
    return;
  }
  AbstractUserDatabase& users = model_->users();
  // The transaction spans the lookup and the creation, so a new account and its identities are
  // committed together. startTransaction may give null, hence the test before commit.
  const std::unique_ptr<AbstractUserDatabase::Transaction> transaction = users.startTransaction();
  User user = users.findWithIdentity(identity.provider(), WString::fromUTF8(identity.id()));
  if (!user.isValid()) {
    user = users.registerNew();
    user.addIdentity(identity.provider(), WString::fromUTF8(identity.id()));
    // The provider's name becomes the login name unless an account already has it.
    if (!identity.name().empty() &&
        !users.findWithIdentity(Identity::LoginName, identity.name()).isValid())
      user.addIdentity(Identity::LoginName, identity.name());
  }
  if (transaction)
    transaction->commit();
  // Runs after the commit, so the account is already stored when the login is announced and a
  // session token is created for it.
  keepLogin(user, LoginState::Strong);
}

// The cookie is set only if the login took effect, so a refused account gets no token.
void AuthWidget::keepLogin(User& user, LoginState state)
{
  // A login that did not come through the password form lasts while the browser is open, as
  // one through the form without "Remember me" does.
  if (model_->loginUser(login_, user, state) && model_->baseAuth()->sessionTokensEnabled())
    model_->setSessionCookie(user);
}

} // namespace Wt::Auth

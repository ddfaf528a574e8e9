#pragma once

#include <Wt/Auth/Login.h>
#include <Wt/Auth/User.h>
#include <Wt/WTemplate.h>

#include <memory>
#include <string>

namespace Wt {
class WDialog;
class WLineEdit;
} // namespace Wt

namespace Wt::Auth {

class AuthModel;
class OAuthProcess;
class OAuthService;
class RegistrationModel;

/// The login box: a template that shows the login form while nobody is logged in and a
/// short logged-in view (user name and a logout button) afterwards, switching on every
/// change of the login. It also opens the registration form and the password change form,
/// each in a dialog, which every change of the login closes.
///
/// Login form ("Wt.Auth.template.login"), variables: user-name, user-name-info, password,
/// password-info, remember-me, login, lost-password, register, oauth, status. Logged-in
/// view ("Wt.Auth.template.logged-in"): user-name, logout. A subclass may change the
/// template text and the bound widgets after calling the base's `createLoginView()` or
/// `createLoggedInView()`.
///
/// Nothing is shown until `setModel()`. OAuth: with services in the model, the form has one
/// button per provider; it sends the browser to the provider, whose redirect comes back to
/// `OAuthRedirectEndpoint` (a resource registered at the service's redirect endpoint), which
/// hands the result to this session.
///
/// The widget observes the login, which must outlive it, and owns its model and dialogs.
/// Used by its session's thread only.
class AuthWidget : public WTemplate {
public:
  explicit AuthWidget(Login& login);
  ~AuthWidget() override;

  /// Takes the model (its services and user database) and shows the view of the current
  /// login.
  void setModel(std::unique_ptr<AuthModel> model);
  AuthModel* model() const { return model_.get(); }

  Login& login() { return login_; }

  /// The internal path under which the widget's own paths would live (e.g. "/blog/login").
  /// Kept for the application's sake: without e-mail (verification, lost passwords) the
  /// widget has no paths of its own, so it does not react to the internal path.
  void setInternalBasePath(const std::string& basePath);
  const std::string& internalBasePath() const { return basePath_; }

  /// Whether the login form offers a "register" link (off by default: an application often
  /// has its own link that calls `registerNewUser()`).
  void setRegistrationEnabled(bool enabled);

  /// Logs in by what the browser's request carries: the remember-me or session-token cookie
  /// (weakly logged in; the token is rotated and the cookie renewed).
  virtual void processEnvironment();

  /// Shows the registration form in a dialog; a registered account is logged in at once.
  virtual void registerNewUser();

  /// Shows the password change form for `user` in a dialog, asking for the current password
  /// first when `promptPassword`.
  virtual void letUpdatePassword(const User& user, bool promptPassword);

  /// The dialog shown last by `registerNewUser()` or `letUpdatePassword()` (hidden once it
  /// is done), or null.
  WDialog* dialog() const { return dialog_; }

  /// Validates the login form and logs in when it is valid; shows the messages otherwise.
  virtual void attemptPasswordLogin();

  /// Finishes the OAuth login this widget started with `service`, with the redirect's
  /// parameters (called in this session by `OAuthRedirectEndpoint`; ignored when this widget
  /// has no attempt of that service). The provider's identity logs in its account; an
  /// identity seen for the first time gets a new account, named as the provider says unless
  /// that login name is taken. A refused or failed attempt shows a message.
  void finishOAuth(const OAuthService& service, const std::string& state, const std::string& code,
                   const std::string& error);

protected:
  /// Builds the login form (see the class comment).
  virtual void createLoginView();
  /// Builds the logged-in view (see the class comment).
  virtual void createLoggedInView();

private:
  Login& login_;
  std::unique_ptr<AuthModel> model_;
  std::string basePath_;
  bool registrationEnabled_ = false;
  User shownUser_; // the account the logged-in view shows
  WDialog* dialog_ = nullptr;
  std::unique_ptr<OAuthProcess> oauthProcess_;

  void onLoginChange();
  void showView();
  void updateLoginView();
  void startOAuth(const OAuthService* service);
  void showDialog(std::unique_ptr<WDialog> dialog);
  void closeDialog();
  void displayStatus(const WString& message);
  /// Logs `user` in after registering or a provider's answer, for as long as the browser is open.
  void keepLogin(User& user, LoginState state);
};

} // namespace Wt::Auth

#pragma once

#include <Wt/Auth/Login.h>
#include <Wt/Auth/User.h>
#include <Wt/WFormModel.h>

#include <vector>

namespace Wt::Auth {

class AbstractPasswordService;
class AbstractUserDatabase;
class AuthService;
class OAuthService;

/// What the authentication forms share: the services they work with, the user database, the
/// login-name field, and logging a user in.
///
/// The services are observed (they are process-wide and outlive every session); the user
/// database is observed and must outlive the model. Used by its session's thread only.
class FormBaseModel : public WFormModel {
public:
  /// The login name ("user-name").
  static constexpr Field LoginNameField = "user-name";

  FormBaseModel(const AuthService& baseAuth, AbstractUserDatabase& users);

  const AuthService* baseAuth() const { return &baseAuth_; }
  AbstractUserDatabase& users() { return users_; }

  /// Offers password login (registration with a password).
  virtual void addPasswordAuth(const AbstractPasswordService* auth);
  const AbstractPasswordService* passwordAuth() const { return passwordAuth_; }

  /// Offers login with these identity providers.
  virtual void addOAuth(const OAuthService* auth);
  virtual void addOAuth(const std::vector<const OAuthService*>& auth);
  const std::vector<const OAuthService*>& oAuth() const { return oAuth_; }

  /// The message "Wt.Auth." followed by the field's name.
  WString label(Field field) const override;

  /// Logs `user` in with `state`. Returns whether the login is now logged in (false for a
  /// disabled account).
  virtual bool loginUser(Login& login, User& user, LoginState state = LoginState::Strong);

protected:
  /// Marks `field` valid, with an optional message (for example a strength remark).
  void setValid(Field field, const WString& message = WString());

private:
  const AuthService& baseAuth_;
  AbstractUserDatabase& users_;
  const AbstractPasswordService* passwordAuth_ = nullptr;
  std::vector<const OAuthService*> oAuth_;
};

} // namespace Wt::Auth

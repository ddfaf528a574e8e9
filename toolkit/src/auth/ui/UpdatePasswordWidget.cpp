#include "Wt/Auth/UpdatePasswordWidget.h"

#include "Wt/Auth/AbstractPasswordService.h"
#include "Wt/Auth/AuthModel.h"
#include "Wt/Auth/Identity.h"
#include "Wt/Auth/Login.h"
#include "Wt/Auth/RegistrationModel.h"
#include "Wt/WLineEdit.h"
#include "Wt/WPushButton.h"
#include "Wt/WText.h"

#include "auth/ui/FormFields.h"

#include <stdexcept>

namespace Wt::Auth {

namespace {

constexpr WFormModel::Field kNewPasswordFields[] = {RegistrationModel::ChoosePasswordField,
                                                    RegistrationModel::RepeatPasswordField};

} // namespace

UpdatePasswordWidget::UpdatePasswordWidget(const User& user,
                                           std::unique_ptr<RegistrationModel> registrationModel,
                                           bool promptPassword, const Login& login)
    : user_(user), login_(login), model_(std::move(registrationModel)),
      promptPassword_(promptPassword)
{
  if (!model_->passwordAuth())
    throw std::logic_error("UpdatePasswordWidget: the model needs a password service");
  model_->setValue(FormBaseModel::LoginNameField, user_.identity(Identity::LoginName));
  model_->setVisible(FormBaseModel::LoginNameField, false);

  setTemplateText(tr("Wt.Auth.template.update-password"));
  addStyleClass("Wt-auth-update-password");
  bindString("user-name", user_.identity(Identity::LoginName), TextFormat::Plain);
  if (promptPassword_) {
    detail::bindTextField(*this, AuthModel::PasswordField, true)
        ->enterPressed()
        .connect(this, &UpdatePasswordWidget::submit);
  } else {
    bindEmpty(AuthModel::PasswordField);
    bindEmpty(std::string(AuthModel::PasswordField) + "-info");
  }
  setCondition("if:password", promptPassword_);
  for (WFormModel::Field field : kNewPasswordFields)
    detail::bindTextField(*this, field, true)
        ->enterPressed()
        .connect(this, &UpdatePasswordWidget::submit);
  auto* ok = bindNew<WPushButton>("ok-button", tr("Wt.Auth.update-password"));
  ok->addStyleClass("btn-primary");
  ok->clicked().connect(this, &UpdatePasswordWidget::submit);
  bindNew<WPushButton>("cancel-button", tr("Wt.Auth.cancel"))->clicked().connect([this] {
    canceled_.emit();
  });
}

UpdatePasswordWidget::~UpdatePasswordWidget() = default;

// Returns true at once when no prompt was asked for. Otherwise it verifies the typed password,
// shows the outcome next to the field and returns whether it was right.
bool UpdatePasswordWidget::checkCurrentPassword()
{
  if (!promptPassword_)
    return true;
  WLineEdit* current = detail::textField(*this, AuthModel::PasswordField);
  auto* info = dynamic_cast<WText*>(resolveWidget(std::string(AuthModel::PasswordField) + "-info"));
  const AbstractPasswordService& passwords = *model_->passwordAuth();
  const PasswordResult result = passwords.verifyPassword(user_, current->text());
  // Emptied whatever the result, so after a failure the user types it again.
  current->setText(WString());
  WString message;
  // Throttling has its own message with the delay, as the password was not necessarily wrong. A
  // valid result leaves the message empty, which also clears an earlier error.
  if (result == PasswordResult::LoginThrottling)
    message = tr("Wt.Auth.password-throttled").arg(passwords.delayForNextAttempt(user_));
  else if (result == PasswordResult::PasswordInvalid)
    message = tr("Wt.Auth.current-password-invalid");
  info->setText(message);
  info->toggleStyleClass("text-danger", result != PasswordResult::PasswordValid);
  return result == PasswordResult::PasswordValid;
}

void UpdatePasswordWidget::submit()
{
  if (!login_.loggedIn() || login_.user() != user_)
    return;
  for (WFormModel::Field field : kNewPasswordFields)
    detail::readTextField(*this, *model_, field);
  const bool newPasswordValid = model_->validate();
  for (WFormModel::Field field : kNewPasswordFields)
    detail::showValidation(*this, *model_, field);
  if (!newPasswordValid || !checkCurrentPassword())
    return;
  model_->updatePassword(user_);
  // The dialog stays around hidden; it keeps no password.
  for (WFormModel::Field field : kNewPasswordFields)
    detail::textField(*this, field)->setText(WString());
  model_->reset();
  updated_.emit();
}

} // namespace Wt::Auth

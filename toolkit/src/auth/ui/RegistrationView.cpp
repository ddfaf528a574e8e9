/*
 * Connects the registration form's edits and buttons to a RegistrationModel. A handler first
 * copies the texts into the model, then lets the model judge them, then shows the verdicts. Typing
 * in the password field judges that field alone, while Enter or OK validates the whole form and
 * tries to register.
 */
#include "auth/ui/RegistrationView.h"

#include "auth/ui/FormFields.h"

#include <Wt/WLineEdit.h>
#include <Wt/WPushButton.h>

namespace Wt::Auth::detail {

namespace {

// The binding, reading and showing loops share this list, so a field added here needs its place in
// the template and in the model.
constexpr WFormModel::Field kFields[] = {FormBaseModel::LoginNameField,
                                         RegistrationModel::ChoosePasswordField,
                                         RegistrationModel::RepeatPasswordField};

} // namespace

RegistrationView::RegistrationView(std::unique_ptr<RegistrationModel> model)
    : model_(std::move(model))
{
  setTemplateText(tr("Wt.Auth.template.registration"));
  addStyleClass("Wt-auth-registration");
  for (WFormModel::Field field : kFields) {
    WLineEdit* edit = bindTextField(*this, field, field != FormBaseModel::LoginNameField);
    edit->enterPressed().connect(this, &RegistrationView::submit);
  }
  textField(*this, RegistrationModel::ChoosePasswordField)
      ->textInput()
      .connect(this, &RegistrationView::checkPassword);
  auto* ok = bindNew<WPushButton>("ok-button", tr("Wt.Auth.register"));
  ok->addStyleClass("btn-primary");
  ok->clicked().connect(this, &RegistrationView::submit);
  bindNew<WPushButton>("cancel-button", tr("Wt.Auth.cancel"))->clicked().connect([this] {
    cancelled_.emit();
  });
}

void RegistrationView::readFields()
{
  for (WFormModel::Field field : kFields)
    readTextField(*this, *model_, field);
}

// Reads the login name too, since the strength check takes it into account. The repeated password
// gets no verdict yet, as it may not have been typed.
void RegistrationView::checkPassword()
{
  readFields();
  model_->validateField(RegistrationModel::ChoosePasswordField);
  showValidation(*this, *model_, RegistrationModel::ChoosePasswordField);
}

void RegistrationView::submit()
{
  readFields();
  const bool valid = model_->validate();
  User user = valid ? model_->doRegister() : User();
  // Has to follow doRegister(), which can still mark the login name as taken after validate() has
  // passed.
  for (WFormModel::Field field : kFields)
    showValidation(*this, *model_, field);
  if (!user.isValid())
    return;
  // The dialog stays around hidden; it keeps no password.
  for (WFormModel::Field field :
       {RegistrationModel::ChoosePasswordField, RegistrationModel::RepeatPasswordField})
    textField(*this, field)->setText(WString());
  // Drops the model's copies of the values too; clearing the edits alone would leave the password
  // there.
  model_->reset();
  registered_.emit(user);
}

} // namespace Wt::Auth::detail

/*
 * Ties the widgets of a form template to the fields of its model by name: the input is bound under
 * the field's name, its message under that name plus "-info". Lookups cast what they find, so a
 * field that a form left out is skipped without an error.
 */
#include "auth/ui/FormFields.h"

#include <Wt/WLineEdit.h>
#include <Wt/WTemplate.h>
#include <Wt/WText.h>

namespace Wt::Auth::detail {

namespace {

std::string infoName(WFormModel::Field field)
{
  return std::string(field) + "-info";
}

} // namespace

WLineEdit* bindTextField(WTemplate& form, WFormModel::Field field, bool password)
{
  auto* edit = form.bindNew<WLineEdit>(field);
  if (password)
    edit->setEchoMode(WLineEdit::EchoMode::Password);
  auto* info = form.bindNew<WText>(infoName(field));
  info->setStyleClass("help-block Wt-auth-info");
  return edit;
}

WLineEdit* textField(const WTemplate& form, WFormModel::Field field)
{
  return dynamic_cast<WLineEdit*>(form.resolveWidget(field));
}

void readTextField(const WTemplate& form, WFormModel& model, WFormModel::Field field)
{
  if (WLineEdit* edit = textField(form, field))
    model.setValue(field, edit->text());
}

void showValidation(const WTemplate& form, const WFormModel& model, WFormModel::Field field)
{
  auto* info = dynamic_cast<WText*>(form.resolveWidget(infoName(field)));
  if (!info)
    return;
  // Tested first so that a field not yet validated shows neither message nor error style. The
  // toggle also removes the style left by an earlier failure.
  const bool validated = model.isValidated(field);
  info->setText(validated ? model.validation(field).message() : WString());
  info->toggleStyleClass("text-danger",
                         validated && model.validation(field).state() != ValidationState::Valid);
}

} // namespace Wt::Auth::detail

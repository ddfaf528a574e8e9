#pragma once

// Helpers shared by the authentication forms: binding a field's input and its message into
// a template, and carrying values and validation results between the widgets and the model.

#include <Wt/WFormModel.h>

#include <string>

namespace Wt {
class WLineEdit;
class WTemplate;
} // namespace Wt

namespace Wt::Auth::detail {

/// Binds a line edit as `field` (a password edit when `password`) and an empty message text
/// as `field` followed by "-info". Returns the line edit.
WLineEdit* bindTextField(WTemplate& form, WFormModel::Field field, bool password);

/// The line edit bound as `field`, or null.
WLineEdit* textField(const WTemplate& form, WFormModel::Field field);

/// Copies the text of the line edit bound as `field` into the model.
void readTextField(const WTemplate& form, WFormModel& model, WFormModel::Field field);

/// Shows the model's validation message of `field` in its "-info" text, styled as an error
/// while invalid; empties the message of a field that has not been validated.
void showValidation(const WTemplate& form, const WFormModel& model, WFormModel::Field field);

} // namespace Wt::Auth::detail

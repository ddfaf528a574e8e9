#pragma once

#include <Wt/WObject.h>
#include <Wt/WString.h>
#include <Wt/cpp17/any.h>

#include <string>
#include <vector>

namespace Wt {

/// The outcome of validating one field.
enum class ValidationState {
  Invalid = 0,      ///< The value is wrong; the message says why.
  InvalidEmpty = 1, ///< A value is needed.
  Valid = 2         ///< The value is fine (the message may still say something about it).
};

/// What validating a field found: a state and a message for the user. A plain copyable value.
class WValidationResult {
public:
  WValidationResult() = default;
  WValidationResult(ValidationState state, const WString& message = WString())
      : state_(state), message_(message)
  {
  }

  ValidationState state() const { return state_; }
  const WString& message() const { return message_; }

private:
  ValidationState state_ = ValidationState::Invalid;
  WString message_;
};

/// The data behind a form, apart from its widgets: a list of named fields, each with a value,
/// a validation result (once validated), a visibility and a read-only flag. A view copies
/// what the user typed into the model (`setValue`), asks it to `validate()`, and shows the
/// values and messages again.
///
/// Fields are named by string literals (`Field`); two fields are the same when their names are
/// equal. Operations on a field that was never added throw std::out_of_range, except
/// `setValue`, `value`, `valueText`, `isVisible` (false) and `isReadOnly` (true), which are
/// forgiving so that a view may ask about fields a model does not use.
///
/// Not synchronised: a model belongs to one session.
class WFormModel : public WObject {
public:
  using Field = const char*;

  WFormModel();
  ~WFormModel() override;

  /// Adds `field` (empty value, not validated, visible, writable); `info` is the message shown
  /// before validation. Adding it again keeps it where it is and resets it.
  void addField(Field field, const WString& info = WString());
  void removeField(Field field);
  /// The fields in the order they were added.
  std::vector<Field> fields() const;
  bool hasField(Field field) const;

  /// Every field back to its empty value and unvalidated state.
  virtual void reset();

  /// Validates every visible field; true when all are valid.
  virtual bool validate();
  /// Validates one field; the default accepts any value. True when valid.
  virtual bool validateField(Field field);
  /// True when every visible field has been validated as valid.
  virtual bool valid() const;

  virtual void setVisible(Field field, bool visible);
  virtual bool isVisible(Field field) const;
  virtual void setReadOnly(Field field, bool readOnly);
  virtual bool isReadOnly(Field field) const;

  /// The field's label: the message with the field's name as key.
  virtual WString label(Field field) const;

  virtual void setValue(Field field, const cpp17::any& value);
  /// The value; empty when none was set (or the field is unknown).
  virtual const cpp17::any& value(Field field) const;
  /// The value as text: a `WString` or `std::string` as it is, a bool as "true"/"false",
  /// numbers in decimal, anything else empty.
  virtual WString valueText(Field field) const;

  void setValidation(Field field, const WValidationResult& result);
  /// The last validation result, or the info message with `Invalid` before validation.
  const WValidationResult& validation(Field field) const;
  bool isValidated(Field field) const;
  /// Forgets the validation of `field` (its value changed).
  void setValidated(Field field, bool validated);

private:
  struct FieldData {
    std::string name;
    cpp17::any value;
    WValidationResult validation;
    bool validated = false;
    bool visible = true;
    bool readOnly = false;
  };

  std::vector<FieldData> fields_;

  FieldData* find(Field field);
  const FieldData* find(Field field) const;
  FieldData& require(Field field);
  const FieldData& require(Field field) const;
};

} // namespace Wt

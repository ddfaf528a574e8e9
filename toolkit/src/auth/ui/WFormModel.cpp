/*
 * Keeps the state of a form apart from its widgets: for each named field a value, a verdict, and
 * visible and read-only flags. Values go in through setValue(), which withdraws the earlier
 * verdict; validate() then judges the visible fields through validateField(), which subclasses
 * override. valid() only reads the recorded verdicts. Questions about an unknown field get a
 * harmless default in some methods and an exception in those that use require().
 */
#include <Wt/WFormModel.h>

#include <stdexcept>

namespace Wt {

WFormModel::WFormModel() = default;

WFormModel::~WFormModel() = default;

// Adding a field that exists replaces it at its old position, which keeps the validation order but
// discards its value and flags.
void WFormModel::addField(Field field, const WString& info)
{
  FieldData data;
  data.name = field;
  data.validation = WValidationResult(ValidationState::Invalid, info);
  if (FieldData* existing = find(field))
    *existing = std::move(data);
  else
    fields_.push_back(std::move(data));
}

void WFormModel::removeField(Field field)
{
  // Compares by text; an unknown name removes nothing.
  std::erase_if(fields_, [&](const FieldData& data) { return data.name == field; });
}

std::vector<WFormModel::Field> WFormModel::fields() const
{
  std::vector<Field> result;
  // The pointers refer to the names stored in the model, so they must not be kept past adding or
  // removing a field.
  for (const FieldData& data : fields_)
    result.push_back(data.name.c_str());
  return result;
}

bool WFormModel::hasField(Field field) const
{
  return find(field) != nullptr;
}

// Clears values and verdicts; visibility and the read-only flag stay as they were set.
void WFormModel::reset()
{
  for (FieldData& data : fields_) {
    data.value.reset();
    data.validated = false;
    data.validation = WValidationResult(ValidationState::Invalid);
  }
}

// Goes on after a failure, so that one pass gives all visible fields their verdict. An override of
// validateField() must not add or remove fields, since this loop is walking them.
bool WFormModel::validate()
{
  bool result = true;
  for (const FieldData& data : fields_)
    if (data.visible && !validateField(data.name.c_str()))
      result = false;
  return result;
}

// The base rule accepts any value; it throws for a field that was never added, because
// setValidation() does.
bool WFormModel::validateField(Field field)
{
  setValidation(field, WValidationResult(ValidationState::Valid));
  return true;
}

// Judges nothing itself: a visible field that has not been validated since its last setValue()
// makes the form invalid. A form with no visible fields is valid.
bool WFormModel::valid() const
{
  for (const FieldData& data : fields_)
    if (data.visible && (!data.validated || data.validation.state() != ValidationState::Valid))
      return false;
  return true;
}

void WFormModel::setVisible(Field field, bool visible)
{
  require(field).visible = visible;
}

bool WFormModel::isVisible(Field field) const
{
  const FieldData* data = find(field);
  return data && data->visible;
}

void WFormModel::setReadOnly(Field field, bool readOnly)
{
  require(field).readOnly = readOnly;
}

bool WFormModel::isReadOnly(Field field) const
{
  const FieldData* data = find(field);
  // An unknown field counts as read-only, just as isVisible() counts it as hidden.
  return !data || data->readOnly;
}

WString WFormModel::label(Field field) const
{
  return WString::tr(field);
}

void WFormModel::setValue(Field field, const cpp17::any& value)
{
  // An unknown field is ignored here, whereas setVisible() and setReadOnly() throw. The verdict is
  // withdrawn even if the new value equals the old one.
  if (FieldData* data = find(field)) {
    data->value = value;
    data->validated = false;
  }
}

const cpp17::any& WFormModel::value(Field field) const
{
  static const cpp17::any none;
  const FieldData* data = find(field);
  return data ? data->value : none;
}

// Converts the four types tested below: an int 42 gives "42" and true gives "true". An unset
// value, an unknown field or another type, such as double, gives an empty text.
WString WFormModel::valueText(Field field) const
{
  const cpp17::any& v = value(field);
  if (const auto* text = cpp17::any_cast<WString>(&v))
    return *text;
  if (const auto* text = cpp17::any_cast<std::string>(&v))
    return WString::fromUTF8(*text);
  if (const auto* flag = cpp17::any_cast<bool>(&v))
    return WString::fromUTF8(*flag ? "true" : "false");
  if (const auto* number = cpp17::any_cast<int>(&v))
    return WString::fromUTF8(std::to_string(*number));
  return WString();
}

void WFormModel::setValidation(Field field, const WValidationResult& result)
{
  FieldData& data = require(field);
  data.validation = result;
  data.validated = true;
}

const WValidationResult& WFormModel::validation(Field field) const
{
  return require(field).validation;
}

bool WFormModel::isValidated(Field field) const
{
  return require(field).validated;
}

void WFormModel::setValidated(Field field, bool validated)
{
  // Changes the flag alone; the stored result stays, so valid() still depends on its state.
  require(field).validated = validated;
}

WFormModel::FieldData* WFormModel::find(Field field)
{
  for (FieldData& data : fields_)
    if (data.name == field)
      return &data;
  return nullptr;
}

const WFormModel::FieldData* WFormModel::find(Field field) const
{
  for (const FieldData& data : fields_)
    if (data.name == field)
      return &data;
  return nullptr;
}

// For callers that need the field to exist: a misspelt name throws std::out_of_range instead of
// passing unnoticed.
WFormModel::FieldData& WFormModel::require(Field field)
{
  if (FieldData* data = find(field))
    return *data;
  throw std::out_of_range(std::string("WFormModel: no field \"") + field + "\"");
}

const WFormModel::FieldData& WFormModel::require(Field field) const
{
  if (const FieldData* data = find(field))
    return *data;
  throw std::out_of_range(std::string("WFormModel: no field \"") + field + "\"");
}

} // namespace Wt

#pragma once

#include <Wt/WInteractWidget.h>

namespace Wt {

class WLabel;

/// A widget whose value the user edits in the browser (line edits, text areas, check boxes).
/// With every event the browser sends the values that changed; the toolkit stores them here
/// without rendering the widget again.
class WFormWidget : public WInteractWidget {
public:
  ~WFormWidget() override;

  /// The value changed and the widget lost the focus (or a check box was toggled).
  EventSignal<NoClass>& changed();
  /// The widget received or lost the keyboard focus.
  EventSignal<NoClass>& focussed();
  EventSignal<NoClass>& blurred();

  virtual void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }
  void disable() { setEnabled(false); }
  void enable() { setEnabled(true); }

  virtual void setReadOnly(bool readOnly);
  bool isReadOnly() const { return readOnly_; }

  /// The text shown greyed while the field is empty.
  virtual void setPlaceholderText(const WString& placeholder);
  const WString& placeholderText() const { return placeholder_; }

  /// The label that names this widget (set by `WLabel::setBuddy`).
  WLabel* label() const { return label_.get(); }

  /// Toolkit-internal: stores a value the browser sent. Throws `std::invalid_argument` when
  /// the value has the wrong type (text for a check box, a flag for a text field).
  virtual void setValueFromBrowser(const std::string* text, const bool* checked) = 0;

protected:
  WFormWidget();

  /// The attributes shared by the form elements (`disabled`, `readonly`, `placeholder`, the
  /// value hook), to write into the element that holds the value.
  void writeFormAttributes(std::ostream& out) const;

private:
  friend class WLabel;
  WString placeholder_;
  Core::observing_ptr<WLabel> label_;
  bool enabled_ = true;
  bool readOnly_ = false;
};

} // namespace Wt

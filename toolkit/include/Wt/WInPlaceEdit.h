#pragma once

#include <Wt/WCompositeWidget.h>
#include <Wt/WSignal.h>

namespace Wt {

class WContainerWidget;
class WLineEdit;
class WPushButton;
class WText;

/// A text that turns into a line edit when clicked. Enter (or the Save button) takes the new
/// value and emits `valueChanged`; Escape (or Cancel) restores the text. The keyboard reaches
/// the text as a button (Tab, then Enter or Space) and comes back to it after Enter or Escape.
class WInPlaceEdit : public WCompositeWidget {
public:
  WInPlaceEdit();
  explicit WInPlaceEdit(const WString& text);

  const WString& text() const;
  void setText(const WString& text);
  /// Shown (greyed) when the text is empty.
  void setPlaceholderText(const WString& placeholder);

  /// With buttons, Save and Cancel stand beside the edit; without, Enter saves and leaving the
  /// field saves too.
  void setButtonsEnabled(bool enabled = true);

  WLineEdit* lineEdit() const { return edit_; }
  WText* textWidget() const { return text_; }
  WPushButton* saveButton() const { return save_; }
  WPushButton* cancelButton() const { return cancel_; }

  /// Emitted with the new text after an edit was saved.
  Signal<WString>& valueChanged() { return valueChanged_; }

private:
  WContainerWidget* impl_;
  WText* text_;
  WLineEdit* edit_;
  WPushButton* save_ = nullptr;
  WPushButton* cancel_ = nullptr;
  WString value_;
  WString placeholder_;
  Signal<WString> valueChanged_;
  Signals::connection blurConnection_;

  void startEditing();
  void save();
  void cancel();
  void showText();
};

} // namespace Wt

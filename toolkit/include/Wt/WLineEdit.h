#pragma once

#include <Wt/WFormWidget.h>

namespace Wt {

/// A one-line text field (`<input>`).
class WLineEdit : public WFormWidget {
public:
  enum class EchoMode { Normal = 0, Password = 1 };

  WLineEdit();
  explicit WLineEdit(const WString& content);

  /// The text: as set here, or as last reported by the browser.
  const WString& text() const { return text_; }
  void setText(const WString& text);
  WString valueText() const { return text_; }
  void setValueText(const WString& text) { setText(text); }

  void setEchoMode(EchoMode mode);
  EchoMode echoMode() const { return echoMode_; }

  /// The largest number of characters the browser lets the user type (-1: no limit).
  void setMaxLength(int length);
  /// The width in characters.
  void setTextSize(int chars);

  /// The text changed in the browser (after each key stroke).
  EventSignal<NoClass>& textInput();

  void setValueFromBrowser(const std::string* text, const bool* checked) override;

protected:
  void writeHtml(detail::RenderContext& context, std::ostream& out) override;

private:
  WString text_;
  EchoMode echoMode_ = EchoMode::Normal;
  int maxLength_ = -1;
  int textSize_ = -1;
};

} // namespace Wt

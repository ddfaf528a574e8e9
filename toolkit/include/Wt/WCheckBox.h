#pragma once

#include <Wt/WFormWidget.h>

namespace Wt {

/// A check box with a text beside it, rendered as `<label><input type="checkbox"> text</label>`.
class WCheckBox : public WFormWidget {
public:
  WCheckBox();
  explicit WCheckBox(const WString& text);

  /// The label text (XHTML as the toolkit filters it; plain text is escaped by the caller).
  void setText(const WString& text);
  const WString& text() const { return text_; }

  bool isChecked() const { return checked_; }
  void setChecked(bool checked);
  void setChecked() { setChecked(true); }
  void setUnChecked() { setChecked(false); }

  /// Emitted when the user checks or unchecks the box (not by `setChecked`).
  Signal<>& checked() { return checkedSignal_; }
  Signal<>& unChecked() { return unCheckedSignal_; }

  void setValueFromBrowser(const std::string* text, const bool* checked) override;

protected:
  void writeHtml(detail::RenderContext& context, std::ostream& out) override;

private:
  WString text_;
  bool checked_ = false;
  Signal<> checkedSignal_;
  Signal<> unCheckedSignal_;
};

} // namespace Wt

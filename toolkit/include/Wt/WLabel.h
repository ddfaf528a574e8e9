#pragma once

#include <Wt/WFormWidget.h>

namespace Wt {

class WFormWidget;

/// A label (`<label>`) with a text, optionally naming a form widget (its buddy), so that a
/// click on the label focuses the widget.
class WLabel : public WInteractWidget {
public:
  WLabel();
  explicit WLabel(const WString& text);

  void setText(const WString& text);
  const WString& text() const { return text_; }
  void setTextFormat(TextFormat format);

  /// The form widget this label names (not owned).
  void setBuddy(WFormWidget* buddy);
  WFormWidget* buddy() const;

  void refresh() override;

protected:
  void writeHtml(detail::RenderContext& context, std::ostream& out) override;

private:
  WString text_;
  TextFormat format_ = TextFormat::Plain;
  Core::observing_ptr<WFormWidget> buddy_;
};

} // namespace Wt

#pragma once

#include <Wt/WFormWidget.h>
#include <Wt/WLink.h>

namespace Wt {

/// A button (`<button type="button">`) with a text; styled by the theme (`btn btn-default`
/// with the Bootstrap theme).
class WPushButton : public WFormWidget {
public:
  WPushButton();
  explicit WPushButton(const WString& text, TextFormat format = TextFormat::Plain);

  bool setText(const WString& text);
  const WString& text() const { return text_; }
  void setTextFormat(TextFormat format);

  /// Makes the button a link to `link` (followed when clicked).
  void setLink(const WLink& link);
  const WLink& link() const { return link_; }

  void setValueFromBrowser(const std::string* text, const bool* checked) override;

protected:
  void writeHtml(detail::RenderContext& context, std::ostream& out) override;

private:
  WString text_;
  TextFormat format_ = TextFormat::Plain;
  WLink link_;
};

} // namespace Wt

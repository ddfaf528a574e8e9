#pragma once

#include <Wt/WContainerWidget.h>
#include <Wt/WLink.h>

namespace Wt {

/// A link (`<a>`) with a text and/or child widgets. An internal-path link renders a real
/// `href` (resolved against the deployment root) that the browser's runtime turns into an
/// internal-path change without loading a page; other links are followed normally.
class WAnchor : public WContainerWidget {
public:
  WAnchor();
  explicit WAnchor(const WLink& link);
  WAnchor(const WLink& link, const WString& text);

  void setLink(const WLink& link);
  const WLink& link() const { return link_; }

  /// The text before the children (escaped when plain, filtered when XHTML).
  void setText(const WString& text);
  const WString& text() const { return text_; }
  void setTextFormat(TextFormat format);

  /// The `target` attribute ("_blank" opens a new window).
  void setTarget(const std::string& target);

  void refresh() override;

protected:
  void writeHtml(detail::RenderContext& context, std::ostream& out) override;
  std::string tagName() const override { return "a"; }

private:
  WLink link_;
  WString text_;
  TextFormat format_ = TextFormat::Plain;
  std::string target_;
};

} // namespace Wt

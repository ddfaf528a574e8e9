#pragma once

// Writing widgets as HTML, for the first page and for updates.

#include <iosfwd>
#include <string>
#include <vector>

namespace Wt {
class WApplication;
class WWidget;
} // namespace Wt

namespace Wt::detail {

class StartTagCapture;

/// One rendering pass: writes widgets and gathers the scripts that must run once their
/// elements are in the page (event hooks of JavaScript slots, `doJavaScript` of widgets).
class RenderContext {
public:
  /// `app` may be null (widgets rendered outside a session, in unit tests of widgets).
  explicit RenderContext(WApplication* app) : app_(app) {}

  /// Writes `widget`: a hidden widget as an empty placeholder element, a shown one loaded,
  /// prepared (`render`) and complete with its children. Marks it as rendered.
  void write(WWidget& widget, std::ostream& out);

  /// The HTML of `widget` as `write` makes it.
  std::string html(WWidget& widget);

  /// Writes a top-level widget (a dialog) into the page's dialog area.
  void writeTopLevel(WWidget& widget, std::ostream& out);

  void addScript(std::string script) { scripts_.push_back(std::move(script)); }
  const std::vector<std::string>& scripts() const { return scripts_; }
  std::vector<std::string> takeScripts() { return std::move(scripts_); }

  WApplication* app() const { return app_; }

  /// The HTML of `widget` written with `context`, leaving the widgets' state for the browser
  /// (what was rendered, what changed) as it was.
  static std::string preview(WWidget& widget, RenderContext& context);

  /// Marks `widget` as not being in the page (it is about to be written again, or left out).
  static void forget(WWidget& widget);

  /// Quotes `text` for an HTML attribute value (with the quotes).
  static std::string attribute(const std::string& text);

private:
  WApplication* app_;
  bool writingTopLevel_ = false;
  std::vector<std::string> scripts_;
  // The innermost widget being written, whose start tag is kept on the way to the page.
  StartTagCapture* capture_ = nullptr;
};

} // namespace Wt::detail

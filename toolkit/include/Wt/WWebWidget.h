#pragma once

#include <Wt/WString.h>
#include <Wt/WWidget.h>

#include <string>

namespace Wt {

/// A widget that is one element of the page (as opposed to `WCompositeWidget`, which shows
/// another widget). Base of the toolkit's concrete widgets.
class WWebWidget : public WWidget {
public:
  /// Escapes `text` for HTML: `&`, `<`, `>`, `"` and `'` become entities; with `newlinesToo`
  /// a newline becomes `<br />` as well. Returns the escaped copy as a literal string.
  static WString escapeText(const WString& text, bool newlinesToo = false);

  /// The same, in place on `text`, which is returned.
  static std::string& escapeText(std::string& text, bool newlinesToo = false);

protected:
  WWebWidget();
};

} // namespace Wt

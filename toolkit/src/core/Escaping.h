#pragma once

#include <Wt/WString.h>

#include <string>

namespace Wt::detail {

/// Text as HTML element content or attribute value: `&` `<` `>` `"` become `&amp;` `&lt;`
/// `&gt;` `&quot;` (the single quote is left alone: the toolkit always quotes attributes with
/// `"`). With `newlinesToo`, every "\n" becomes "<br />". This is `WWebWidget::escapeText`.
std::string escapeText(const std::string& utf8, bool newlinesToo = false);
WString escapeText(const WString& text, bool newlinesToo = false);

} // namespace Wt::detail

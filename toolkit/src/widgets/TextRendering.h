#pragma once

// The three text formats, as HTML.

#include <Wt/WGlobal.h>
#include <Wt/WString.h>

#include <string>

namespace Wt::detail {

/// Whether `text` can be shown in `format` (XHTML must parse; the others always can).
bool textIsValid(const WString& text, TextFormat format);

/// `text` as HTML: XHTML filtered, UnsafeXHTML as it is, Plain escaped with line breaks.
/// XHTML that does not parse comes out escaped.
std::string renderText(const WString& text, TextFormat format);

} // namespace Wt::detail

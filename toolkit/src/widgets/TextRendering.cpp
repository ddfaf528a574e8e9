#include "widgets/TextRendering.h"

#include "core/Escaping.h"
#include "core/XhtmlFilter.h"

namespace Wt::detail {

namespace {

// Texts of message bundles come from trusted files: they are inserted unchecked.
bool trusted(const WString& text) { return !text.literal(); }

} // namespace

bool textIsValid(const WString& text, TextFormat format)
{
  return format != TextFormat::XHTML || trusted(text) || XhtmlFilter::parses(text.toUTF8());
}

std::string renderText(const WString& text, TextFormat format)
{
  const std::string utf8 = text.toUTF8();
  switch (format) {
  case TextFormat::UnsafeXHTML: return utf8;
  case TextFormat::XHTML: {
    if (trusted(text))
      return utf8;
    auto filtered = XhtmlFilter::filter(utf8);
    return filtered ? *filtered : escapeText(utf8, true);
  }
  case TextFormat::Plain: break;
  }
  return escapeText(utf8, true);
}

} // namespace Wt::detail

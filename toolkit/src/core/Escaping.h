#pragma once

#include <Wt/WString.h>

#include "core/Utf8.h"

#include <string>
#include <string_view>

namespace Wt::detail {

/// Whether XML 1.0 allows `c` in a document: tab, line feed, carriage return and everything
/// from U+0020 on except surrogates, U+FFFE and U+FFFF.
constexpr bool isXmlCharacter(char32_t c) noexcept
{
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0xD800) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

/// Appends `text` to `out` as XML 1.0 allows it, the base of every escaping helper: characters
/// XML forbids are dropped, an invalid UTF-8 sequence becomes U+FFFD, and each ASCII character
/// for which `escape(c, out)` returns true has been written by `escape` instead.
template <class Escape> void appendXmlText(std::string& out, std::string_view text, Escape&& escape)
{
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x80) {
      if (!escape(text[pos], out))
        out += text[pos];
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const char32_t c = utf8::next(text, pos);
    if (!isXmlCharacter(c))
      continue;
    if (c < 0x80) {
      if (!escape(text[start], out))
        out += text[start];
    } else if (c == utf8::replacementCharacter && pos - start == 1) {
      utf8::append(out, c); // an invalid sequence
    } else {
      out.append(text, start, pos - start);
    }
  }
}

/// For `appendXmlText`: writes `&` `<` `>` as `&amp;` `&lt;` `&gt;` and returns true; false
/// for any other character. What element content needs escaped.
bool escapeMarkupCharacter(char c, std::string& out);

/// `text` without the characters XML 1.0 forbids, invalid UTF-8 replaced by U+FFFD.
std::string xmlCharacters(std::string_view text);

/// Text as HTML element content or attribute value: `&` `<` `>` `"` become `&amp;` `&lt;`
/// `&gt;` `&quot;` (the single quote is left alone: the toolkit always quotes attributes with
/// `"`), and characters XML forbids are dropped. With `newlinesToo`, every "\n" becomes
/// "<br />". This is `WWebWidget::escapeText`.
std::string escapeText(const std::string& utf8, bool newlinesToo = false);
WString escapeText(const WString& text, bool newlinesToo = false);

} // namespace Wt::detail

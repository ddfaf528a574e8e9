/*
 * Escapes text for markup by giving appendXmlText() a different callback for each purpose. The
 * callback either writes a replacement and returns true, or returns false to have the character
 * copied.
 */
#include "core/Escaping.h"

namespace Wt::detail {

bool escapeMarkupCharacter(char c, std::string& out)
{
  switch (c) {
  case '&':
    out += "&amp;";
    return true;
  case '<':
    out += "&lt;";
    return true;
  case '>':
    out += "&gt;";
    return true;
  default:
    return false;
  }
}

std::string xmlCharacters(std::string_view text)
{
  std::string result;
  result.reserve(text.size());
  // Replaces nothing, so just the character filtering of appendXmlText() remains.
  appendXmlText(result, text, [](char, std::string&) { return false; });
  return result;
}

std::string escapeText(const std::string& utf8, bool newlinesToo)
{
  std::string result;
  result.reserve(utf8.size() + utf8.size() / 8);
  appendXmlText(result, utf8, [newlinesToo](char c, std::string& out) {
    switch (c) {
    case '"':
      out += "&quot;";
      return true;
    case '\n':
      // Returning false keeps the line break as it is.
      if (!newlinesToo)
        return false;
      out += "<br />";
      return true;
    default:
      // Quotes matter in attribute values; the characters shared with element content are handled
      // there.
      return escapeMarkupCharacter(c, out);
    }
  });
  return result;
}

WString escapeText(const WString& text, bool newlinesToo)
{
  return WString(escapeText(text.toUTF8(), newlinesToo));
}

} // namespace Wt::detail

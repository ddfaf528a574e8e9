#include "core/Escaping.h"

namespace Wt::detail {

std::string escapeText(const std::string& utf8, bool newlinesToo)
{
  std::string result;
  result.reserve(utf8.size() + utf8.size() / 8);
  for (char c : utf8)
    switch (c) {
    case '&': result += "&amp;"; break;
    case '<': result += "&lt;"; break;
    case '>': result += "&gt;"; break;
    case '"': result += "&quot;"; break;
    case '\n':
      if (newlinesToo) {
        result += "<br />";
        break;
      }
      [[fallthrough]];
    default: result += c;
    }
  return result;
}

WString escapeText(const WString& text, bool newlinesToo)
{
  return WString(escapeText(text.toUTF8(), newlinesToo));
}

} // namespace Wt::detail

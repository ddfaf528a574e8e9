/*
 * Decodes percent escapes in one pass, copying whatever is not a complete escape.
 */
#include "core/PercentDecoding.h"

namespace Wt::detail {

int hexDigitValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text, bool plusIsSpace)
{
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must lie within the text, so a trailing "%4" is copied unchanged.
    if (c == '%' && i + 2 < text.size()) {
      const int high = hexDigitValue(text[i + 1]);
      const int low = hexDigitValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        result += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own increment passes the "%".
        i += 2;
        continue;
      }
    }
    result += (plusIsSpace && c == '+') ? ' ' : c;
  }
  return result;
}

} // namespace Wt::detail

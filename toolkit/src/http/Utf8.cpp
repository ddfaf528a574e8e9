/*
 * Checks UTF-8 in one pass, a lead byte and its continuation bytes at a time, without building
 * code points.
 */
#include "http/Utf8.h"

namespace Wt::detail {

bool isValidUtf8(std::string_view text)
{
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p != end) {
    const unsigned char lead = *p++;
    if (lead < 0x80)
      continue;
    int follow;
    // The range of the first continuation byte excludes overlong forms, surrogates and code
    // points past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      follow = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2;
      if (lead == 0xE0)
        low = 0xA0;
      else if (lead == 0xED)
        high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      follow = 3;
      if (lead == 0xF0)
        low = 0x90;
      else if (lead == 0xF4)
        high = 0x8F;
    } else {
      return false;
    }
    // The length test comes first, so a sequence cut short is refused before *p is read. For E0 80
    // 80, low is 0xA0 and the first 0x80 fails.
    if (end - p < follow || *p < low || *p > high)
      return false;
    ++p;
    for (int i = 1; i < follow; ++i, ++p)
      if ((*p & 0xC0) != 0x80)
        return false;
  }
  return true;
}

} // namespace Wt::detail

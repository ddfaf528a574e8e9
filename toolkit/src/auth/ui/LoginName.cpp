/*
 * Strips ASCII white space from both ends of a typed login name; inner spaces stay, and blank
 * input gives an empty string.
 */
#include "auth/ui/LoginName.h"

#include <string>

namespace Wt::Auth::detail {

WString trimmedLoginName(const WString& typed)
{
  static constexpr const char* kWhiteSpace = " \t\n\r\f\v";
  const std::string text = typed.toUTF8();
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string::npos)
    return WString();
  // For " ann " first is 1 and last is 3, so 3 bytes are kept.
  const auto last = text.find_last_not_of(kWhiteSpace);
  return WString::fromUTF8(text.substr(first, last - first + 1));
}

} // namespace Wt::Auth::detail

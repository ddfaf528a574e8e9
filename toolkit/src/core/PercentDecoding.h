#pragma once

#include <string>
#include <string_view>

namespace Wt::detail {

/// The value of a hexadecimal digit (either case), or -1 for any other character.
int hexDigitValue(char c);

/// Decodes %XX escapes (and "+" as a blank when `plusIsSpace`, as in forms). A malformed escape
/// is kept as it is, like browsers do. Behind `Utils::urlDecode` and the HTTP layer's request
/// parsing.
std::string percentDecode(std::string_view text, bool plusIsSpace);

} // namespace Wt::detail

#pragma once

#include <optional>
#include <string_view>

namespace Wt::detail {

/// The code point of a named character reference of HTML 4 and XHTML 1 ("nbsp" gives U+00A0),
/// or nothing for a name that is not one. Names are case-sensitive ("Eacute" and "eacute").
std::optional<char32_t> htmlEntity(std::string_view name);

} // namespace Wt::detail

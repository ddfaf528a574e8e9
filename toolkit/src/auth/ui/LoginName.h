#pragma once

#include <Wt/WString.h>

namespace Wt::Auth::detail {

/// A typed login name without the white space around it (blanks, tabs, line breaks).
WString trimmedLoginName(const WString& typed);

} // namespace Wt::Auth::detail

#pragma once

#include "core/PercentDecoding.h"

#include <Wt/Http/Request.h>

#include <optional>
#include <string>
#include <string_view>

namespace Wt::detail {

/// Adds the parameters of an `a=1&b=2` text (query string or form body) to `parameters`.
void parseFormParameters(std::string_view text, Http::ParameterMap& parameters);

/// Decodes a request target's path and checks that it stays a plain path: no "." or ".."
/// segment, no encoded "/" or "\", no "\" and no NUL byte. Returns nothing when it does not.
std::optional<std::string> decodeSafePath(std::string_view rawPath);

} // namespace Wt::detail

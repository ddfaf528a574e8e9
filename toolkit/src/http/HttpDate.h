#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace Wt::detail {

/// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string formatHttpDate(std::time_t time);

/// Reads the format above; nothing for anything else (the obsolete formats are not used by
/// browsers in conditional requests).
std::optional<std::time_t> parseHttpDate(std::string_view text);

/// The current time formatted, recomputed at most once a second. Thread safe: the text is the
/// calling thread's own, valid until its next call.
const std::string& currentHttpDate();

} // namespace Wt::detail

#pragma once

#include <boost/json/value.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <string_view>

namespace Wt::detail {

/// The deepest nesting of arrays and objects an event may hold; the runtime sends at most
/// three levels (event, values or arguments, an argument's own structure).
inline constexpr std::size_t kMaxEventDepth = 16;

/// Parses an event from the browser (an HTTP event body or a WebSocket message).
///
/// Text is JSON as the browser's `JSON.stringify` writes it, so a string may hold a lone
/// surrogate escape (half of a pasted emoji, `"\ud83d"`): each one reads as U+FFFD and the rest
/// of the event is kept. Nesting deeper than `kMaxEventDepth` and malformed JSON set `error`.
/// Thread-safe; never throws except on memory exhaustion.
boost::json::value parseEventJson(std::string_view text, boost::system::error_code& error);

} // namespace Wt::detail

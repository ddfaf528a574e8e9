#pragma once

// Checks of a request's head that come before anything of the request runs or its body is
// read: the headers that decide where the body ends and which site is asked for.

#include <boost/beast/http/message.hpp>

#include <string_view>

namespace Wt::detail {

/// A request line and headers as the parser holds them before the body.
using BeastHeader = boost::beast::http::request_header<>;

/// True when `host` is what a `Host` header may hold: a name of letters, digits, '-', '_' and
/// '.', an IPv4 address, or an IPv6 address in brackets, then optionally ':' and a port of
/// 1..65535. Anything else (other bytes, an empty name, a port that is not a number) is false.
bool isValidHostHeader(std::string_view host);

/// 400 when the head is ambiguous or names no valid site: a `Transfer-Encoding` other than
/// exactly one "chunked" (proxies in front may frame the body another way), no `Host` in
/// HTTP/1.1, more than one `Host`, or a `Host` that `isValidHostHeader` refuses. 0 otherwise.
unsigned refusalOfHead(const BeastHeader& head);

} // namespace Wt::detail

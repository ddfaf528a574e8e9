#pragma once

// A small blocking HTTP/1.1 client for the server-to-server calls of OAuth (token exchange,
// user information). HTTPS with certificate and host-name verification against the system's
// trust store; plain HTTP only to loopback addresses.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Wt::Auth::detail {

using Fields = std::vector<std::pair<std::string, std::string>>;

/// The parts of an absolute http or https URL.
struct Url {
  std::string scheme; // "http" or "https"
  std::string host;   // without the brackets of an IPv6 literal
  std::string port;   // always set ("443" or "80" by default)
  std::string target; // path and query, at least "/"

  /// Parses `text`. Throws std::invalid_argument for anything but an absolute http or https
  /// URL without user information.
  static Url parse(const std::string& text);

  /// True for "localhost" and literal loopback addresses (127.0.0.0/8, ::1).
  bool loopbackHost() const;

  /// Throws std::invalid_argument unless the URL is HTTPS, or HTTP to a loopback host.
  void requireSecure() const;
};

struct HttpReply {
  unsigned status = 0;
  std::string body;
};

/// Biggest answer accepted: header and body.
constexpr std::size_t kMaxReplyHeader = 64 * 1024;
constexpr std::size_t kMaxReplyBody = 1024 * 1024;

/// Sends one request (`method` "GET" or "POST"; `body` with `contentType` when not empty) and
/// returns the answer. Connecting, the TLS handshake, sending and receiving must end within
/// `timeout` (name resolution is bounded by the system resolver's own time-outs). Throws
/// std::invalid_argument for an insecure URL, std::runtime_error (or
/// boost::system::system_error) when the server cannot be reached, the certificate does not
/// verify, the time runs out or the answer is malformed or too big.
HttpReply httpRequest(const std::string& method, const std::string& url, const Fields& headers,
                      const std::string& body, const std::string& contentType,
                      std::chrono::seconds timeout);

/// Percent-encoding of everything but the unreserved characters of RFC 3986.
std::string urlEncode(std::string_view text);

/// `name=value&...`, each side percent-encoded (application/x-www-form-urlencoded).
std::string formEncode(const Fields& fields);

} // namespace Wt::Auth::detail

/*
 * Performs one HTTP exchange per call by running a coroutine on a private io_context until it
 * finishes, so callers see a plain blocking function. httpRequest parses and checks the URL,
 * builds the request and spawns fetch, which resolves the host, connects (with TLS for https) and
 * hands the stream to exchange. Plain HTTP is checked twice: requireSecure judges the host as
 * written, and resolve then filters the addresses behind it. Errors inside the coroutine travel
 * back as an exception_ptr and are rethrown to the caller. No connection is kept between calls.
 */
#include "auth/HttpClient.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/ssl.h>

#include <exception>
#include <stdexcept>

namespace Wt::Auth::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

constexpr const char* kUserAgent = "Wt-Auth";

bool isLoopbackAddress(const std::string& host)
{
  // The error_code overload turns a host that is no address literal, such as a name, into false
  // instead of an exception; nothing is looked up here.
  boost::system::error_code ec;
  const asio::ip::address address = asio::ip::make_address(host, ec);
  return !ec && address.is_loopback();
}

// An IPv6 host gets back the brackets that Url::parse removed, and the port is named only when it
// is not the scheme's default: host ::1 over http gives [::1]:8080 for port 8080, but just [::1]
// for port 80.
std::string hostHeader(const Url& url)
{
  const bool v6 = url.host.find(':') != std::string::npos;
  std::string host = v6 ? "[" + url.host + "]" : url.host;
  const bool defaultPort =
      (url.scheme == "https" && url.port == "443") || (url.scheme == "http" && url.port == "80");
  return defaultPort ? host : host + ":" + url.port;
}

// Serves both the plain and the TLS stream. The deadline is the one fetch has set on the stream,
// and a failed read or write leaves as an exception.
template <class Stream>
asio::awaitable<HttpReply> exchange(Stream& stream, http::request<http::string_body>& request)
{
  co_await http::async_write(stream, request, asio::use_awaitable);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Both limits must be set before reading: a reply beyond either makes async_read fail instead of
  // filling memory.
  parser.header_limit(kMaxReplyHeader);
  parser.body_limit(kMaxReplyBody);
  co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
  HttpReply reply;
  reply.status = parser.get().result_int();
  reply.body = std::move(parser.get().body());
  co_return reply;
}

// fetch connects only to the endpoints returned here. For http, a name with both loopback and
// other addresses keeps just the loopback ones.
asio::awaitable<std::vector<tcp::endpoint>> resolve(const Url& url)
{
  tcp::resolver resolver(co_await asio::this_coro::executor);
  const auto results = co_await resolver.async_resolve(url.host, url.port, asio::use_awaitable);
  std::vector<tcp::endpoint> endpoints;
  for (const auto& entry : results) {
    // A name such as "localhost" is trusted with plain HTTP only where it really is loopback.
    if (url.scheme == "https" || entry.endpoint().address().is_loopback())
      endpoints.push_back(entry.endpoint());
  }
  if (endpoints.empty())
    throw std::runtime_error(url.host + " has no address that may be reached with plain HTTP");
  co_return endpoints;
}

// Takes url and request by value so that the coroutine frame owns them while it is suspended;
// resolve and exchange only borrow references into that frame.
asio::awaitable<HttpReply> fetch(Url url, http::request<http::string_body> request,
                                 std::chrono::seconds timeout)
{
  const auto executor = co_await asio::this_coro::executor;
  const std::vector<tcp::endpoint> endpoints = co_await resolve(url);

  if (url.scheme == "http") {
    beast::tcp_stream stream(executor);
    // Set once, so the deadline covers connecting, sending and receiving together rather than each
    // step anew.
    stream.expires_after(timeout);
    co_await stream.async_connect(endpoints, asio::use_awaitable);
    HttpReply reply = co_await exchange(stream, request);
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    co_return reply;
  }

  ssl::context context(ssl::context::tls_client);
  context.set_default_verify_paths();
  context.set_verify_mode(ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> stream(executor, context);
  // Sent in the handshake (SNI) so that a server with several names can pick the matching
  // certificate; it must be set before the handshake starts.
  if (!SSL_set_tlsext_host_name(stream.native_handle(), url.host.c_str()))
    throw std::runtime_error("could not set the TLS server name " + url.host);
  // verify_peer alone would accept a valid certificate issued for some other host; this callback
  // ties the certificate to the host in the URL.
  stream.set_verify_callback(ssl::host_name_verification(url.host));
  beast::get_lowest_layer(stream).expires_after(timeout);
  co_await beast::get_lowest_layer(stream).async_connect(endpoints, asio::use_awaitable);
  co_await stream.async_handshake(ssl::stream_base::client, asio::use_awaitable);
  HttpReply reply = co_await exchange(stream, request);
  // Many servers close without a TLS close_notify; the answer is complete either way.
  boost::system::error_code ignored;
  beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
  co_return reply;
}

} // namespace

Url Url::parse(const std::string& text)
{
  const auto schemeEnd = text.find("://");
  if (schemeEnd == std::string::npos)
    throw std::invalid_argument("not an absolute URL: " + text);
  Url url;
  url.scheme = text.substr(0, schemeEnd);
  for (char& c : url.scheme) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  if (url.scheme != "http" && url.scheme != "https")
    throw std::invalid_argument("not an http or https URL: " + text);

  const auto authorityStart = schemeEnd + 3;
  // The authority ends at whichever of path, query or fragment comes first, so a URL with no slash
  // after the host still splits correctly.
  auto authorityEnd = text.find_first_of("/?#", authorityStart);
  if (authorityEnd == std::string::npos)
    authorityEnd = text.size();
  const std::string authority = text.substr(authorityStart, authorityEnd - authorityStart);
  if (authority.empty() || authority.find('@') != std::string::npos)
    throw std::invalid_argument("URL without a plain host: " + text);

  std::string port;
  if (authority.front() == '[') {
    // Colons inside the brackets belong to the address; a port can only follow the closing
    // bracket.
    const auto close = authority.find(']');
    if (close == std::string::npos)
      throw std::invalid_argument("bad IPv6 address in URL: " + text);
    url.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':')
        throw std::invalid_argument("bad port in URL: " + text);
      port = authority.substr(close + 2);
    }
  } else {
    const auto colon = authority.find(':');
    url.host = authority.substr(0, colon);
    if (colon != std::string::npos)
      port = authority.substr(colon + 1);
  }
  if (url.host.empty() ||
      (!port.empty() && port.find_first_not_of("0123456789") != std::string::npos))
    throw std::invalid_argument("bad host or port in URL: " + text);
  // An empty port, as in "example.com:", gets the default too.
  url.port = !port.empty() ? port : url.scheme == "https" ? "443" : "80";

  // The fragment is not sent to the server. Without a '#', find returns npos and substr stops at
  // the end of the text.
  url.target = text.substr(authorityEnd, text.find('#', authorityEnd) - authorityEnd);
  if (url.target.empty() || url.target.front() != '/')
    url.target.insert(0, "/");
  return url;
}

bool Url::loopbackHost() const
{
  return host == "localhost" || isLoopbackAddress(host);
}

void Url::requireSecure() const
{
  if (scheme != "https" && !loopbackHost())
    throw std::invalid_argument("plain HTTP is accepted only on this machine (loopback), not " +
                                host + "; use an https URL");
}

HttpReply httpRequest(const std::string& method, const std::string& url, const Fields& headers,
                      const std::string& body, const std::string& contentType,
                      std::chrono::seconds timeout)
{
  const Url parsed = Url::parse(url);
  parsed.requireSecure();

  http::request<http::string_body> request(http::string_to_verb(method), parsed.target, 11);
  if (request.method() == http::verb::unknown)
    throw std::invalid_argument("unknown HTTP method " + method);
  request.set(http::field::host, hostHeader(parsed));
  request.set(http::field::user_agent, kUserAgent);
  request.set(http::field::accept, "application/json");
  // Set after the defaults, so a caller's header replaces a default of the same name.
  for (const auto& [name, value] : headers)
    request.set(name, value);
  if (!body.empty()) {
    request.set(http::field::content_type, contentType);
    request.body() = body;
  }
  // Derives Content-Length from the body, so it must come after the body is set.
  request.prepare_payload();

  asio::io_context io;
  HttpReply reply;
  std::exception_ptr failure;
  // The handler runs inside io.run() on this thread, so the captured locals are still alive and
  // need no lock.
  asio::co_spawn(io, fetch(parsed, std::move(request), timeout),
                 [&](std::exception_ptr error, HttpReply result) {
                   failure = error;
                   reply = std::move(result);
                 });
  io.run();
  if (failure)
    std::rethrow_exception(failure);
  return reply;
}

std::string urlEncode(std::string_view text)
{
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, so that a byte above 127 cannot shift to a negative index: 0xC3 becomes %C3.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

std::string formEncode(const Fields& fields)
{
  std::string out;
  for (const auto& [name, value] : fields) {
    // Each pair adds at least "=", so an empty out marks the first pair even when its name is
    // empty.
    if (!out.empty())
      out += '&';
    out += urlEncode(name) + "=" + urlEncode(value);
  }
  return out;
}

} // namespace Wt::Auth::detail

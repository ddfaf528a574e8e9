/*
 * Makes a single blocking HTTP exchange: connect, send, read the whole answer, close. Nothing is
 * kept between calls.
 */
#include "LoopbackHttp.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

HttpAnswer loopbackRequest(int port, const std::string& method, const std::string& target,
                           const std::string& body)
{
  boost::asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(
      tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));

  http::request<http::string_body> request(http::string_to_verb(method), target, 11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  request.set(http::field::user_agent, "Mozilla/5.0 (X11; Linux x86_64) lifecycle-test");
  if (!body.empty()) {
    request.set(http::field::content_type, "application/json");
    request.body() = body;
  }
  // Sets Content-Length from the body, so it has to come after the body is assigned.
  request.prepare_payload();
  http::write(stream, request);

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Raises Beast's default limit for answers to 64 MiB; reading a larger one throws.
  parser.body_limit(64 * 1024 * 1024);
  http::read(stream, buffer, parser);
  // The answer is already complete, so an error while closing, such as the server having closed
  // first, doesn't matter.
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  return {static_cast<int>(parser.get().result_int()), parser.get().body()};
}

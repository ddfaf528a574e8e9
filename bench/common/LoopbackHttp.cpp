/*
 * Opens client connections from a chosen local address and carries one HTTP request and its answer
 * over them, blocking until each step is done.
 */
#include "LoopbackHttp.h"

#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

void connectFrom(beast::tcp_stream& stream, const asio::ip::tcp::endpoint& server,
                 const asio::ip::address& from)
{
  connectFrom(stream.socket(), server, from);
}

void connectFrom(asio::ip::tcp::socket& socket, const asio::ip::tcp::endpoint& server,
                 const asio::ip::address& from)
{
  socket.open(server.protocol());
  // Port 0 lets the system pick a free port. Binding must come between open and connect, since
  // connecting an unbound socket would let the system choose the source address.
  socket.bind(asio::ip::tcp::endpoint(from, 0));
  socket.connect(server);
}

http::response<http::string_body> exchange(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                           http::verb verb, const std::string& target,
                                           const std::string& host, const std::string& body,
                                           const std::string& userAgent)
{
  // Beast writes HTTP/1.1 as 11.
  http::request<http::string_body> request(verb, target, 11);
  request.set(http::field::host, host);
  request.set(http::field::user_agent, userAgent);
  // For other verbs `body` is ignored. `prepare_payload` derives Content-Length from the body, so
  // it has to come after the assignment.
  if (verb == http::verb::post) {
    request.set(http::field::origin, "http://" + host);
    request.set(http::field::content_type, "text/plain;charset=UTF-8");
    request.body() = body;
    request.prepare_payload();
  }
  http::write(stream, request);
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  return response;
}

/*
 * Sends blocking GET requests over a connection opened in the constructor and copies the status,
 * body and a few headers into a plain struct. A call reads its whole response before returning, so
 * the next one can reuse the socket.
 */
#include "FeedClient.h"

#include <boost/asio/connect.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace http = boost::beast::http;

FeedClient::FeedClient(int port) : socket_(io_)
{
  socket_.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
}

FeedAnswer FeedClient::get(const std::string& target, const std::string& host,
                           const std::vector<std::pair<std::string, std::string>>& headers)
{
  http::request<http::empty_body> request(http::verb::get, target, 11);
  request.set(http::field::host, host);
  request.set(http::field::user_agent, "feed-test");
  // `set` replaces a field of the same name, so a caller's header wins over the two above.
  for (const auto& [name, value] : headers)
    request.set(name, value);
  http::write(socket_, request);

  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket_, buffer, response);
  // A header missing from the response comes out as an empty string.
  return {static_cast<int>(response.result_int()),
          std::string(response[http::field::content_type]),
          response.body(),
          std::string(response[http::field::etag]),
          std::string(response[http::field::last_modified]),
          std::string(response[http::field::content_encoding])};
}

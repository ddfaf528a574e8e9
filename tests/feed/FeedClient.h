#ifndef FEED_TESTS_FEED_CLIENT_H
#define FEED_TESTS_FEED_CLIENT_H

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <string>
#include <utility>
#include <vector>

struct FeedAnswer {
  int status = 0;
  std::string contentType;
  std::string body;
  std::string etag;
  std::string lastModified;
  std::string contentEncoding;
};

// One keep-alive HTTP/1.1 connection to 127.0.0.1:port, as a feed reader holds it. Used by
// one thread at a time; throws boost::system::system_error when the connection fails.
class FeedClient {
public:
  explicit FeedClient(int port);

  // GET `target`, with `host` as the Host header (so the request looks as if it came to that
  // name and port).
  // `headers` are added as they are, such as {"If-None-Match", tag}.
  FeedAnswer get(const std::string& target, const std::string& host,
                 const std::vector<std::pair<std::string, std::string>>& headers = {});

private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
};

#endif

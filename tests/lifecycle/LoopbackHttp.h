#pragma once

#include <string>

/// One answer of the server to a plain HTTP/1.1 request.
struct HttpAnswer {
  int status = 0;
  std::string body;
};

/// Sends one request to 127.0.0.1:port on a connection of its own and reads the whole answer.
/// A non-empty `body` goes out as `application/json`. Throws `boost::system::system_error` when
/// nothing answers.
HttpAnswer loopbackRequest(int port, const std::string& method, const std::string& target,
                           const std::string& body = "");
